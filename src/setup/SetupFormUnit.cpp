/*
 * Makes the installer's decisions that need no widgets. These are the text tables, checks on
 * '/'-separated path strings, the installed program's settings file, cleanup of files and menu
 * entries from earlier versions, and the lock that keeps a second installer of the same account
 * out. Most functions read or update the shared SetupState: isAdmin, installedProgram, pgmPath,
 * language and log. FinishInstallation is the last step of a run. It writes the settings file,
 * removes obsolete files, and only then writes the uninstaller, so its list includes the settings
 * file.
 */
#include "setup/SetupFormUnit.h"

#include <unistd.h>

#include <cstdlib>

#include "basic/FileCtrl2.h"
#include "basic/MultiLingua.h"
#include "basic/SLUnit.h"
#include "platform/OsText.h"
#include "platform/PlatformFiles.h"
#include "platform/ProcessQuery.h"
#include "setup/SetupLanguageUnit.h"
#include "setup/SetupMainUnit.h"
#include "setup/SetupUninstallUnit.h"

namespace {

// Strips control characters and spaces (bytes up to ' ') at both ends. Bytes from 0x80 up survive
// because of the unsigned cast.
std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// A lone "/" is kept, so the root never becomes empty.
std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string ParentOf(const std::string& folder) {
  const std::string path = WithoutSlash(folder);
  const size_t slash = path.rfind('/');
  // "/opt/app/" gives "/opt/", "/opt" gives "/", and a name without any slash also gives "/".
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash + 1);
}

bool PathExists(const std::string& path) {
  TPfInfo info;
  // lstat does not follow links, so a dangling symbolic link still exists here. IsFolderPath
  // follows links.
  return PfLstat(path, info) == 0 && info.kind != TPfKind::Missing;
}

bool IsFolderPath(const std::string& path) {
  TPfInfo info;
  return PfStat(path, info) == 0 && info.kind == TPfKind::Folder;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

}  // namespace

const TMLStringList* SetupFormTexts() {
  // Built once on first use and never freed. The numbers are the keys GetMLTextW looks up, and 10
  // and 13 have no text.
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("Unit1", 0);
    t->Add255Obj("Tessaro", 1);
    t->Add255Obj("Version", 2);
    t->Add255Obj("De-Installation", 3);
    t->Add255Obj("Das eingegebene Verzeichnis kann nicht benutzt werden.", 4);
    t->Add255Obj("Sie sind nicht als Administrator angemeldet.#13#Das w\xE4re f\xFCr die "
                 "Installation in einigen F\xE4llen jedoch vorteilhaft.#13##13#M\xF6" "chten Sie "
                 "trotzdem fortsetzen?", 5);
    t->Add255Obj("Das bereits installierte Programm ist entweder in Benutzung#13#oder Sie haben "
                 "nicht die ben\xF6tigen Dateirechte f\xFCr dessen Ersetzung.", 6);
    t->Add255Obj("Es ist ein Fehler aufgetreten.#13#Das Setup wird abgebrochen.", 7);
    t->Add255Obj("Die Installation wurde erfolgreich abgeschlossen.", 8);
    t->Add255Obj("Die Installation war erfolgreich.#13#Das Programm wird nun gestartet.", 9);
    t->Add255Obj("Programm wird gel\xF6scht - bitte warten ...", 11);
    t->Add255Obj("Es ist bereits eine neuere Version installiert.#13#M\xF6" "chten Sie trotzdem "
                 "dieses alte Setup verwenden?", 12);
    t->Add255Obj("In den Zielordner springen", 14);
    return t;
  }();
  return table;
}

std::string SetupFormText(int number) {
  return SetupTextTo1252(GetMLTextW(SetupFormTexts(), number));
}

const TMLStringList* MainDprTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("MainDPR", 0);
    t->Add255Obj("Doppelstart: Es wurde ein anderes laufendes Setup gefunden.", 1);
    return t;
  }();
  return table;
}

std::string MainDprText(int number) { return SetupTextTo1252(GetMLTextW(MainDprTexts(), number)); }

const std::vector<std::string>& PersonsTerms() {
  static const std::vector<std::string> terms = {"Mitarbeiter", "Mieter", "Besitzer", "Kunden",
                                                 "Personen"};
  return terms;
}

// "/opt/x/app" becomes "/opt/x/app/" with parts "opt", "x", "app", and its parent "/opt/x/" is
// accepted. "/opt//x" fails on its empty part, and "/opt" fails because its parent is "/".
bool CheckSetupFolder(const std::string& text, std::string& folder) {
  folder.clear();
  std::string path = Trim(text);
  if (path.empty() || path[0] != '/') return false;
  path = WithSlash(path);
  // Every component is a real name: "." and ".." would put the program somewhere else than
  // the folder shown, and an empty one is a typing error.
  size_t start = 1;
  while (start < path.size()) {
    // The path always ends in '/', so find never returns npos and the last part ends the loop.
    const size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = slash + 1;
  }
  // Neither the root nor a folder directly below it ("/opt/", "/home/").
  if (ParentOf(path) == "/") return false;
  folder = path;
  return true;
}

bool FolderInsideHome(const std::string& folder) {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return false;
  const std::string h = WithSlash(WithoutSlash(OsToAnsi(home)));
  // A HOME of "/" gives size 1 and is refused. The trailing slash keeps "/home/ann/" from matching
  // "/home/anna/". The home folder itself counts as inside.
  return h.size() > 1 && WithSlash(folder).rfind(h, 0) == 0;
}

bool NeedsAdminQuestion(const std::string& folder) {
  return !SetupState().isAdmin && !FolderInsideHome(folder);
}

std::string ChooserStartFolder(const std::string& fieldText) {
  std::string start = WithoutSlash(Trim(fieldText));
  // Fallbacks, each taken only when the previous one is not an existing folder: the field's text,
  // its parent, the programs folder, then HOME or "/". HOME is not checked.
  if (start.empty() || start[0] != '/') start = WithoutSlash(ProgramsFolder());
  if (!start.empty() && !IsFolderPath(start)) {
    start = WithoutSlash(ParentOf(start));
    if (!IsFolderPath(start)) start = WithoutSlash(ProgramsFolder());
  }
  if (start.empty() || !IsFolderPath(start)) {
    const char* home = std::getenv("HOME");
    start = home ? WithoutSlash(OsToAnsi(home)) : std::string("/");
  }
  return start;
}

std::string ChosenTargetFolder(const std::string& chosen) {
  std::string folder = WithSlash(chosen);
  // Only the chosen folder's own name counts: a home folder of a user "tessaro" is no
  // program folder.
  const std::string path = WithoutSlash(folder);
  // For "/opt" the name is "opt", so the result is "/opt/" plus kInstalledProgramName and "/". For
  // "/" the name is empty and the program name is appended too.
  const std::string name = path.substr(path.rfind('/') + 1);
  if (LowerAscii(name).find("tessaro") == std::string::npos)
    folder += std::string(kInstalledProgramName) + "/";
  return folder;
}

bool WriteProgramSettings(const std::string& program, const std::string& language,
                          const std::function<std::string()>& askPersonsTerm) {
  const std::string fileName = ChangeFileExtension(program, ".ini");
  TQStringList settings;
  int loaded = ltfMissing;
  settings.LoadFromFile(fileName, &loaded);
  // A file that exists but cannot be read is not overwritten with a settings file built from
  // nothing.
  if (loaded == ltfReadError) return false;
  const bool isNew = loaded == ltfMissing;
  // An existing file keeps its other keys; only "Lng" is set.
  settings.SetValue("Lng", language);
  if (isNew) {
    const std::string folder = program.substr(0, program.rfind('/') + 1);
    struct TTemplate {
      int number;
      const char* file;
    };
    const TTemplate templates[] = {
        {1, "Formulare/Formular1 Ausgabe.rtf"},
        {2, "Formulare/Formular2 Rueckgabe.rtf"},
        {3, "Formulare/Formular3 Verlust, Vernichtung.rtf"},
        {5, "Formulare/Formular5 Zylinder Verlust, Vernichtung.rtf"},
        {1, "Templates/Form1 Issuance.rtf"},
        {2, "Templates/Form2 Return.rtf"},
        {3, "Templates/Form3 Lost, Destruction.rtf"},
    };
    // Each template found sets its key, in list order, with its path relative to the program
    // folder.
    for (const TTemplate& t : templates)
      if (PathExists(folder + t.file))
        settings.SetValue("FormTemplate" + std::to_string(t.number), t.file);
    // An empty function object is not called and counts as an empty answer.
    const std::string term = askPersonsTerm ? askPersonsTerm() : std::string();
    if (!term.empty()) settings.SetValue("PersonsTerm", term);
  }
  return WriteSetupFile(fileName, settings.GetText(), 0644);
}

void RemoveObsoleteFiles(const std::string& pgmPath) {
  for (const char* name : {"IconData.ico", "IconImport.ico", "TraderLogo.bmp", "TraderLogo.swf",
                           "Tessaro.lng"})
    if (PathExists(pgmPath + "System/" + name) && PathExists(pgmPath + name))
      PfUnlink(pgmPath + name);
  if (PathExists(pgmPath + "Anleitung_TESSARO.pdf"))
    for (const char* name : {"Anleitung TESSARO.pdf", "Anleitung.pdf"})
      if (PathExists(pgmPath + name)) PfUnlink(pgmPath + name);
}

void MoveOlderMenuAndDesktopEntries() {
  const TSetupState& s = SetupState();
  auto move = [](const std::string& from, const std::string& to) {
    // Never overwrites: a target that already exists leaves the source where it is.
    if (PathExists(from) && !PathExists(to)) PfRename(from, to);
  };
  const std::string older = kOlderProductName;
  const std::string entry = std::string(kInstalledProgramName) + ".desktop";
  if (!s.myStartMenu.empty()) {
    const std::string own = WithSlash(s.myStartMenu);
    // A folder of its own only inside the menu: the folder above the menu itself holds
    // other programs' things.
    const std::string menu = StartMenuFolder();
    // The own folder must lie strictly below the menu folder. Otherwise its parent is a shared
    // folder and no sibling is renamed.
    if (!menu.empty() && own.size() > menu.size() && own.compare(0, menu.size(), menu) == 0)
      move(ParentOf(own) + older, WithoutSlash(own));
    move(own + older + ".desktop", own + entry);
  }
  const std::string desktop = DesktopFolder();
  if (!desktop.empty()) move(desktop + older + ".desktop", desktop + entry);
}

bool FinishInstallation(const std::function<std::string()>& askPersonsTerm) {
  TSetupState& s = SetupState();
  // No program was installed, so there is nothing to finish.
  if (s.installedProgram.empty()) return true;
  bool ok = WriteProgramSettings(s.installedProgram, s.language, askPersonsTerm);
  // A failed settings write is logged, but cleanup and the uninstaller still run. The result is
  // false if either step failed.
  if (!ok) s.log.push_back("Write Error: " + ChangeFileExtension(s.installedProgram, ".ini"));
  RemoveObsoleteFiles(s.pgmPath);
  // The settings file joins the list the uninstaller carries.
  return WriteUninstaller() && ok;
}

TSetupInstanceLock::TSetupInstanceLock(std::string fileName)
    : fileName_(fileName.empty() ? SetupLockFileName() : std::move(fileName)) {}

TSetupInstanceLock::~TSetupInstanceLock() {
  if (!lock_.Locked()) return;
  // Unlinked before unlocking, so a waiting installer never takes a lock on a file that is about
  // to go.
  PfUnlink(fileName_);
  lock_.Unlock();
  // Only a folder of the temporary folder is ours to remove: a runtime folder, or one the
  // tests name, belongs to the session.
  const std::string folder = fileName_.substr(0, fileName_.rfind('/') + 1);
  const std::string temp = PfTempFolder() + "/";
  // The folder must lie strictly inside the temporary folder.
  if (folder.size() <= temp.size() || folder.rfind(temp, 0) != 0) return;
  const std::string name = folder.substr(temp.size());
  // Only a direct child with one of the two prefixes is removed. With "/tmp/", a folder
  // "/tmp/X/sub/" gives the name "X/sub/", whose first slash is not its last, so it stays.
  if (name.find('/') == name.size() - 1 &&
      (name.rfind("Tessaro-", 0) == 0 || name.rfind("TessaroSetup-", 0) == 0))
    PfRemoveFolder(folder);
}

bool TSetupInstanceLock::Acquire() {
  if (fileName_.empty()) return true;
  // Only Busy blocks a run: any other result counts as acquired.
  return lock_.TryLock(fileName_) != TFileLockResult::Busy;
}

bool InstallationChangeable(const std::string& pgmPath) {
  const std::string folder = WithSlash(pgmPath);
  // Root may replace any installation, so nothing is checked for it.
  if (SetupState().isAdmin) return true;
  const bool installed =
      PathExists(folder + kInstalledProgramName) || PathExists(folder + kUninstallerFileName);
  if (!installed) return true;
  // The folder itself: another account's, or one this account cannot write in.
  TPfInfo info;
  if (PfStat(folder, info) != 0 || info.owner != PfEffectiveUser() || !IsFolderWritable(folder))
    return false;
  // Every file the earlier installation made, its menu entries too.
  std::string bytes;
  std::vector<std::string> list;
  if (ReadFileToString(folder + kUninstallerFileName, bytes) && ReadUninstallListFrom(bytes, list))
    return UnchangeableEntries(list).empty();
  // An uninstaller list that is missing or unreadable gives nothing more to check, so the answer
  // is true.
  return true;
}

bool TargetFolderSafe(const std::string& folder) {
  // Whoever may write in a folder above the program's can put another folder in its place.
  std::string path = WithSlash(folder);
  // Walks from the folder's parent up to "/". Levels that do not exist yet or are not folders are
  // skipped.
  while (path.size() > 1) {
    path = ParentOf(path);
    TPfInfo info;
    if (PfStat(WithoutSlash(path), info) != 0 || info.kind != TPfKind::Folder) continue;
    // Write for others without the sticky bit: "/tmp" with 1777 passes, a folder with 0777 fails.
    // Group write is not checked.
    const bool othersWrite = (info.mode & 002) != 0 && (info.mode & 01000) == 0;
    if (othersWrite) return false;
    if (path == "/") break;
  }
  return true;
}

std::string SetupLockFileName() {
  // The account's uid in the name keeps the installers of different accounts from sharing one
  // lock.
  const std::string name = "TessaroSetup-" + std::to_string(PfEffectiveUser()) + ".lock";
  // Where another account could create the lock file first, it could hold the lock and keep
  // this account's Setup from ever running: only a folder of this account's alone will do.
  const std::string folder = PfRunFolder();
  if (!folder.empty()) return folder + name;
  // Its name taken by another account: a folder of our own that nobody else knows. Two
  // installers of this account then no longer see each other, but no other account can stop
  // one.
  std::string own;
  if (PfCreateTempFolder("TessaroSetup-", own) == 0) return own + name;
  // Both places failed: empty, and the installer runs without a lock.
  return std::string();
}

bool InstalledProgramRunning(const std::string& pgmPath) {
  // Compares against the program's full path in this folder, so the same name elsewhere does not
  // count.
  return !PfProcessesRunning(WithSlash(pgmPath) + kInstalledProgramName).empty();
}
