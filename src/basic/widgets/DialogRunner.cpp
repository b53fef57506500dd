/*
 * Runs every modal dialog of the program through ExecModal, which first gives each
 * QFileSystemModel in the dialog a shared icon provider that never reads file contents, places a
 * file dialog no caller placed, runs the dialog and remembers the folder of an accepted file
 * choice. When drivers are queued, each run takes the oldest one instead of exec(): the dialog is
 * shown without blocking, the driver acts on it, and a dialog left open is rejected. In strict
 * mode with no driver left, dialogs are rejected unshown and counted. FindDialogButton and
 * ClickButtonDriver make drivers that click a button by its caption.
 */
#include "basic/widgets/DialogRunner.h"

#include <deque>

#include <QAbstractButton>
#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStyle>

#include "basic/widgets/FileDialogFolderUnit.h"

namespace {

// Kept in queue order: the n-th dialog run takes the n-th queued driver.
std::deque<TDialogDriver> gDrivers;
// Strict: with no driver left, a dialog is rejected instead of executed.
bool gStrict = false;
// Counts those strict rejections; nothing in this file resets it.
int gUndriven = 0;

// For example "&Save && Close" becomes "Save & Close", so captions match whatever accelerator
// either side carries.
QString WithoutAccelerators(QString text) {
  // "&&" is a literal ampersand; a single "&" marks the accelerator.
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return text;
}

// Icons and types by a file's kind and name only. Qt's own provider asks the MIME database
// about every listed file, which reads the file's first bytes: a file dialog showing a
// folder like /proc then waits for ever on a file that never answers (/proc/kmsg), and the
// whole program with it.
class TPlainFileIconProvider : public QAbstractFileIconProvider {
 public:
  QIcon icon(IconType type) const override {
    QStyle* style = QApplication::style();
    if (!style) return QIcon();
    switch (type) {
      case Computer: return style->standardIcon(QStyle::SP_ComputerIcon);
      case Desktop: return style->standardIcon(QStyle::SP_DesktopIcon);
      case Trashcan: return style->standardIcon(QStyle::SP_TrashIcon);
      case Network: return style->standardIcon(QStyle::SP_DriveNetIcon);
      case Drive: return style->standardIcon(QStyle::SP_DriveHDIcon);
      case Folder: return style->standardIcon(QStyle::SP_DirIcon);
      case File: return style->standardIcon(QStyle::SP_FileIcon);
    }
    return QIcon();
  }
  QIcon icon(const QFileInfo& info) const override {
    if (info.isRoot()) return icon(Drive);
    return icon(info.isDir() ? Folder : File);
  }
  QString type(const QFileInfo& info) const override {
    if (info.isRoot()) return QCoreApplication::translate("QAbstractFileIconProvider", "Drive");
    if (info.isDir()) return QCoreApplication::translate("QAbstractFileIconProvider", "Folder");
    // Looked up by file name only, which opens no file; the first match's description, or its MIME
    // name when it has none.
    const QList<QMimeType> byName = mimeTypes_.mimeTypesForFileName(info.fileName());
    if (!byName.isEmpty())
      return byName.first().comment().isEmpty() ? byName.first().name() : byName.first().comment();
    if (!info.suffix().isEmpty())
      return QCoreApplication::translate("QAbstractFileIconProvider", "%1 File").arg(info.suffix());
    return QCoreApplication::translate("QAbstractFileIconProvider", "File");
  }

 private:
  QMimeDatabase mimeTypes_;
};

}  // namespace

QAbstractFileIconProvider* PlainFileIconProvider() {
  // One provider for the whole run, living until the program ends, so ExecModal can recognise
  // models it already switched by comparing pointers.
  static TPlainFileIconProvider provider;
  return &provider;
}

namespace {

int RunDialog(QDialog& dialog) {
  if (gDrivers.empty()) {
    if (!gStrict) return dialog.exec();
    ++gUndriven;
    // Never shown; the result is Rejected.
    dialog.reject();
    return dialog.result();
  }
  // Taken off the queue before it runs, so a dialog the driver opens in turn takes the next
  // driver.
  TDialogDriver driver = std::move(gDrivers.front());
  gDrivers.pop_front();
  // Preset so a driver that does nothing, or closes without accepting, yields Rejected.
  dialog.setResult(QDialog::Rejected);
  dialog.show();
  if (driver) driver(dialog);
  // No driven dialog stays open after its run.
  if (dialog.isVisible()) dialog.reject();
  return dialog.result();
}

}  // namespace

int ExecModal(QDialog& dialog) {
  // The file dialogs' lists, and the completers of path fields such as the print dialog's
  // output file.
  for (QFileSystemModel* files : dialog.findChildren<QFileSystemModel*>())
    if (files->iconProvider() != PlainFileIconProvider())
      files->setIconProvider(PlainFileIconProvider());
  auto* files = qobject_cast<QFileDialog*>(&dialog);
  // Placed before the run, so a driver already sees the dialog's folder.
  if (files) PlaceUnplacedFileDialog(*files);
  const int result = RunDialog(dialog);
  // Only an accepted choice becomes the folder last used.
  if (files && result == QDialog::Accepted) RememberFileDialogChoice(*files);
  return result;
}

void QueueDialogDriver(TDialogDriver driver) { gDrivers.push_back(std::move(driver)); }

int PendingDialogDrivers() { return static_cast<int>(gDrivers.size()); }

void ClearDialogDrivers() { gDrivers.clear(); }

void SetStrictDialogs(bool strict) { gStrict = strict; }

int UndrivenDialogCount() { return gUndriven; }

// The first visible button whose caption matches; hidden ones are skipped; nullptr when none
// matches.
QAbstractButton* FindDialogButton(QDialog& dialog, const QString& caption) {
  const QString wanted = WithoutAccelerators(caption);
  for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
    if (b->isVisible() && WithoutAccelerators(b->text()) == wanted) return b;
  }
  return nullptr;
}

TDialogDriver ClickButtonDriver(const QString& caption) {
  // Without a matching button the driver does nothing, and RunDialog then rejects the dialog still
  // showing.
  return [caption](QDialog& dialog) {
    if (QAbstractButton* b = FindDialogButton(dialog, caption)) b->click();
  };
}
