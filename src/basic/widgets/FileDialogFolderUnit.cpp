#include "basic/widgets/FileDialogFolderUnit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/OsText.h"
#include "platform/PlatformFiles.h"

namespace {

// Set on a dialog once it has its folder; a dialog kept for the next use keeps the folder
// the user went to.
constexpr const char* kPlacedProperty = "tessaroFileDialogPlaced";

QString& LastFolder() {
  static QString folder;
  return folder;
}

// A folder the dialog can open: an absolute path of an existing folder; never a relative
// one, which would be read against the working directory.
bool Usable(const QString& folder) {
  if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return false;
  const QFileInfo info(folder);
  return info.exists() && info.isDir();
}

QString SystemPath(const std::string& path) {
  QString system = QFile::decodeName(QByteArray::fromStdString(PfOsPath(path)));
  while (system.size() > 1 && system.endsWith(QLatin1Char('/'))) system.chop(1);
  return system;
}

}  // namespace

void StartFileDialogIn(QFileDialog& dialog, const std::string& folder) {
  QString start = SystemPath(folder);
  if (!Usable(start)) start = LastFolder();
  if (!Usable(start)) start = QDir::homePath();
  dialog.setDirectory(start);
  dialog.setProperty(kPlacedProperty, true);
}

void ProposeFileIn(QFileDialog& dialog, const std::string& path, const std::string& folder) {
  const size_t slash = path.find_last_of('/');
  StartFileDialogIn(dialog, slash == std::string::npos ? folder : path.substr(0, slash + 1));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!name.empty())
    dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(AnsiToOs(name))));
}

void PlaceUnplacedFileDialog(QFileDialog& dialog) {
  if (dialog.property(kPlacedProperty).toBool()) return;
  // A name the caller proposed stays in the name field.
  auto* nameField = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  const QString name = nameField ? nameField->text() : QString();
  StartFileDialogIn(dialog, "");
  if (nameField && nameField->text() != name) nameField->setText(name);
}

void RememberFileDialogChoice(const QFileDialog& dialog) {
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || !QDir::isAbsolutePath(chosen.first())) return;
  const QFileInfo info(chosen.first());
  const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
  if (Usable(folder)) LastFolder() = folder;
}

std::string LastFileDialogFolder() {
  if (LastFolder().isEmpty()) return {};
  std::string folder = OsToAnsi(QFile::encodeName(LastFolder()).toStdString());
  if (folder.back() != '/') folder += '/';
  return folder;
}

void ForgetLastFileDialogFolder() { LastFolder().clear(); }
