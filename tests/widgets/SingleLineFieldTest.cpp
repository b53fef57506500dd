// Every single-line field takes a TAB or a line break as a blank, however it comes in: the
// fields are a window's real widgets, shown, and fed by the keyboard, the clipboard, an
// input method and a drop, as a user feeds them.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "basic/widgets/QtGlue.h"
#include "basic/widgets/SingleLineFieldUnit.h"

namespace {

struct SingleLineFields : ::testing::Test {
  QWidget window;
  QLineEdit* edit = new QLineEdit(&window);
  QLineEdit* password = new QLineEdit(&window);
  QComboBox* combo = new QComboBox(&window);
  QSpinBox* spin = new QSpinBox(&window);

  SingleLineFields() {
    auto* layout = new QVBoxLayout(&window);
    password->setEchoMode(QLineEdit::Password);
    combo->setEditable(true);
    for (QWidget* w : std::initializer_list<QWidget*>{edit, password, combo, spin})
      layout->addWidget(w);
    window.show();
  }
  static std::string Text(QLineEdit* field) { return FromQString(field->text()); }
};

TEST_F(SingleLineFields, TakeTabsAndLineBreaksAsBlanksHoweverTheyComeIn) {
  const struct {
    const char* how;
    std::function<void(QLineEdit*)> feed;
  } ways[] = {
      {"pasted",
       [](QLineEdit* field) {
         QApplication::clipboard()->setText(QStringLiteral("Abt\tEinkauf\r\n2"));
         QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
       }},
      {"typed through an input method",
       [](QLineEdit* field) {
         QInputMethodEvent commit;
         commit.setCommitString(QStringLiteral("Abt\tEinkauf\r\n2"));
         QApplication::sendEvent(field, &commit);
       }},
      {"dropped",
       [](QLineEdit* field) {
         QMimeData data;
         data.setText(QStringLiteral("Abt\tEinkauf\r\n2"));
         const QPoint at = field->rect().center();
         QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(field, &enter);
         QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(field, &drop);
       }},
  };
  for (const auto& way : ways)
    for (QLineEdit* field : {edit, password, combo->lineEdit()}) {
      field->clear();
      field->setFocus();
      way.feed(field);
      EXPECT_EQ(Text(field), "Abt Einkauf  2")
          << way.how << " into " << field->metaObject()->className();
    }
  // A TAB key moves on, it never lands in the field; typed letters stay as they are.
  edit->clear();
  edit->setFocus();
  QTest::keyClicks(edit, QStringLiteral("Raum 7"));
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_EQ(Text(edit), "Raum 7");
}

TEST_F(SingleLineFields, AStoredTabShowsAsABlankAndAValidatorOfItsOwnStays) {
  edit->setText(ToQString("Abt\tEinkauf"));
  EXPECT_EQ(Text(edit), "Abt Einkauf");
  // The spin box keeps its own rule for numbers.
  ASSERT_NE(spin->findChild<QLineEdit*>(), nullptr);
  EXPECT_NE(spin->findChild<QLineEdit*>()->validator(), edit->validator());
  // Made and shown later, too (a dialog's field).
  QLineEdit late(&window);
  late.show();
  late.setText(QStringLiteral("a\tb"));
  EXPECT_EQ(Text(&late), "a b");
  EXPECT_EQ(SingleLineText(QStringLiteral("x\ty\nz")), QStringLiteral("x y z"));
}

}  // namespace
