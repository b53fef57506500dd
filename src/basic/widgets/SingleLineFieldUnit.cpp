#include "basic/widgets/SingleLineFieldUnit.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>

namespace {

bool HasControl(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() < 0x20) return true;
  return false;
}

// A line edit asks its validator after every change (typing, pasting, dropping, setText)
// and takes the text the validator made of it; the length stays, so the cursor does too.
class TSingleLineValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& /*pos*/) const override {
    if (HasControl(input)) input = SingleLineText(input);
    return Acceptable;
  }
};

// Sees every line edit when it is polished, which happens before it is first shown.
class TSingleLineGuard : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish)
      if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && !edit->validator())
        edit->setValidator(&validator_);
    return false;
  }

 private:
  TSingleLineValidator validator_;
};

}  // namespace

QString SingleLineText(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c.unicode() < 0x20) c = QLatin1Char(' ');
  return out;
}

void InstallSingleLineFields() {
  // A child of the application: it lives as long as the line edits that use its validator.
  static QPointer<TSingleLineGuard> installed;
  if (!qApp || installed) return;
  installed = new TSingleLineGuard;
  installed->setParent(qApp);
  qApp->installEventFilter(installed);
}
