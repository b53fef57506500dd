/*
 * Registers an uninstaller while installing and removes an installation when that uninstaller
 * runs, with all steps sharing SetupState(). ExecuteUninstCommand places or reuses the uninstaller
 * file, takes over an earlier list it finds there and writes the registry entry and menu entry. It
 * must run before WriteUninstaller, because it sets uninstallerName and the "UninstallKey" value
 * that BuildUninstallList puts into the list. When uninstalling, RunUninstall reads the list from
 * its own sections and stops if the program is running or if any file cannot be removed by this
 * account. Otherwise it deletes the registry entries, then the files, then the folders, and leaves
 * data folders in place.
 */
#include "setup/SetupUninstallUnit.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "basic/DateClock.h"
#include "basic/FileCtrl2.h"
#include "platform/PlatformFiles.h"
#include "platform/RegistryStore.h"
#include "setup/NTSecurity.h"
#include "setup/SelfLoadSectionsUnit.h"
#include "setup/SetupLanguageUnit.h"
#include "setup/SetupMainUnit.h"

namespace {

// Limit on the decompressed size of an uninstall list: 64 << 20 = 67,108,864 bytes.
constexpr size_t kMaxUninstallListSize = 64u << 20;

// PfLstat does not follow links, so a symbolic link counts as present even when its target is
// gone; a failed call counts as absent.
bool PathExists(const std::string& path) {
  TPfInfo info;
  return PfLstat(path, info) == 0 && info.kind != TPfKind::Missing;
}

// Keeps the trailing slash: "/opt/app/prog" gives "/opt/app/", and a path with no slash gives an
// empty string.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only A to Z are lowered, so comparisons built on it ignore case for ASCII letters only.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// An empty path stays empty, so callers can still tell that a value was missing.
std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string TwoDigits(int n) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", n);
  return buffer;
}

// An admin run registers under the machine scope; any other run registers under the user's.
TRegScope InstallScope() { return SetupState().isAdmin ? TRegScope::Machine : TRegScope::User; }

std::string UninstallKeyPath(const std::string& keyName) {
  return std::string(kUninstallRegistryKey) + "\\" + keyName;
}

void DeleteUninstallKey(const std::string& keyName) {
  // An empty key name fails the length test, so a run without an "UninstallKey" argument touches
  // no registry key. Both scopes are tried because the entry may be in either.
  if (!ValidUninstallKeyName(keyName)) return;
  TRegistryStore store;
  for (TRegScope scope : {TRegScope::User, TRegScope::Machine}) {
    store.DeleteKey(scope, UninstallKeyPath(keyName));
    // The list of installations goes with its last entry.
    if (store.ListSubkeys(scope, kUninstallRegistryKey).empty() &&
        store.ReadKey(scope, kUninstallRegistryKey).empty())
      store.DeleteKey(scope, kUninstallRegistryKey);
  }
}

// The list lines split into values, files and folders.
void SplitList(const std::vector<std::string>& list, std::vector<std::string>* files,
               std::vector<std::string>* folders) {
  // A line can match only one prefix, and either pointer may be null to skip that kind; entries
  // keep list order.
  for (const std::string& line : list) {
    if (files && line.rfind("file=", 0) == 0) files->push_back(line.substr(5));
    if (folders && line.rfind("dir=", 0) == 0) folders->push_back(line.substr(4));
  }
}

// The earlier installation's list, when an uninstaller of ours is already in place.
void TakeEarlierList(const std::string& uninstaller) {
  TSetupState& s = SetupState();
  std::string bytes;
  std::vector<std::string> list;
  // Returns without changing the earlier lists when the file cannot be read or has no uninstall
  // section.
  if (!ReadFileToString(uninstaller, bytes) || !ReadUninstallListFrom(bytes, list)) return;
  s.earlierFiles.clear();
  s.earlierFolders.clear();
  SplitList(list, &s.earlierFiles, &s.earlierFolders);
  // An earlier version opened every folder it created to every account (menu and desktop
  // folders too); what is not shared data now is the installing account's alone again.
  for (const std::string& folder : s.earlierFolders)
    if (!folder.empty() && folder[0] == '/' && PathExists(folder) && !SharedSetupFolder(folder))
      NarrowFolderRights(folder);
}

// Needs a folder that ends with '/': "/a/b/" contains "/a/b/c", but "/a/b/" is not inside itself.
bool InsideFolder(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

}  // namespace

// Compares the last four characters after lowering, so "Sales.ADA" is kept; a bare ".ada" is too
// short to match.
bool KeptOnUninstall(const std::string& fileName) {
  const std::string name = LowerAscii(FileNameOf(fileName));
  for (const char* ext : {".ada", ".alg", ".bdb"})
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ext) == 0) return true;
  return false;
}

// Rejects names of two characters or fewer, any "..", and any slash, backslash or control
// character, so a name joined under the uninstall key stays one level below it.
bool ValidUninstallKeyName(const std::string& name) {
  if (name.size() <= 2 || name == "." || name.find("..") != std::string::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
  });
}

bool IsUninstallMode(const std::string& ownFile, const std::vector<std::string>& args) {
  // Uninstall mode follows from the file's own name (case ignored) or from a "/uninst" argument in
  // any case.
  if (LowerAscii(FileNameOf(ownFile)) == kUninstallerFileName) return true;
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return LowerAscii(a) == "/uninst"; });
}

std::string UninstallKeyArgument(const std::vector<std::string>& args) {
  TQStringList list;
  // Arguments are read as Name=Value entries; the result is empty when no "UninstallKey=" argument
  // was given.
  for (const std::string& a : args) list.Add(a);
  return list.Value("UninstallKey");
}

bool ExecuteUninstCommand(const TQStringList& cmd) {
  TSetupState& s = SetupState();
  // Returns false only on a write error or a target that is not absolute; a run without sections
  // of its own registers nothing and still succeeds.
  if (!SelfSectionsPresent()) return true;
  std::string pgm = cmd.Value("pgm");
  if (pgm.empty()) pgm = std::string("*PgmPath*") + kUninstallerFileName;
  std::string param = cmd.Value("param");
  if (param.empty()) param = "/uninst";
  std::string uninstaller;
  // A placeholder without a value is reported; nothing is registered and the run goes on.
  if (!ExpandSetupPath(pgm, uninstaller)) return true;
  if (uninstaller.empty() || uninstaller[0] != '/') {
    ShowSetupError("not an absolute file name: " + pgm);
    return false;
  }
  s.uninstallerName = uninstaller;
  // An existing uninstaller is left as it is and its list is taken over; it is recorded as written
  // so the new list names it too. Only a missing one gets the running image.
  if (PathExists(uninstaller)) {
    TakeEarlierList(uninstaller);
    RecordWrittenFile(uninstaller);
  } else if (!WriteSetupFile(uninstaller, SelfImage(), 0755)) {
    ShowSetupError("Write Error: " + uninstaller);
    return false;
  }

  std::string name = cmd.Value("name");
  if (name.empty()) name = FileNameOf(s.installedProgram);
  // With neither a name nor an installed program, nothing is registered and no menu entry is made,
  // but the uninstaller file stays.
  if (name.empty()) return true;
  const TDateTimeParts now = DecodeDateTime(NowLocal());
  const std::string date = std::to_string(now.year) + "-" + TwoDigits(now.month) + "-" +
                           TwoDigits(now.day);
  // The key name is the name followed by the local date and time, zero-padded: month 3 at 9:05:07
  // gives "-03-" and "09.05.07".
  std::string keyName = name + " " + date + " " + TwoDigits(now.hour) + "." +
                        TwoDigits(now.minute) + "." + TwoDigits(now.second);
  // The path is quoted only when it holds a space, in the same way UninstallString is built below,
  // so the prefix test in the loop matches entries written earlier.
  const std::string quoted =
      uninstaller.find(' ') != std::string::npos ? "\"" + uninstaller + "\"" : uninstaller;

  // An earlier installation into the same place keeps its entry (the first one found);
  // further ones of that place are stale.
  TRegistryStore store;
  const TRegScope scope = InstallScope();
  bool reused = false;
  for (const std::string& sub : store.ListSubkeys(scope, kUninstallRegistryKey)) {
    // A reusable entry starts with the name plus a space and has an UninstallString that begins
    // with the same quoted uninstaller followed by a space, so it belongs to the same install
    // location.
    if (sub.rfind(name + " ", 0) != 0 || !ValidUninstallKeyName(sub)) continue;
    TRegValue value;
    if (!store.ReadValue(scope, UninstallKeyPath(sub), "UninstallString", value) ||
        value.data.rfind(quoted + " ", 0) != 0)
      continue;
    if (!reused) {
      keyName = sub;
      reused = true;
    } else {
      store.DeleteKey(scope, UninstallKeyPath(sub));
    }
  }
  const std::string key = UninstallKeyPath(keyName);
  const std::string display = name + " (Installation " + TwoDigits(now.day) + "." +
                              TwoDigits(now.month) + "." + std::to_string(now.year) + ")";
  bool registered =
      store.WriteString(scope, key, "DisplayName", display) &&
      store.WriteString(scope, key, "UninstallString",
                        quoted + " " + param + " \"UninstallKey=" + keyName + "\"");
  for (const char* valueName : {"Publisher", "URLInfoAbout", "HelpLink", "URLUpdateInfo", "RegOwner"}) {
    const std::string v = cmd.Value(valueName);
    // Each write comes before "&& registered", so every value is attempted even after an earlier
    // failure.
    if (!v.empty()) registered = store.WriteString(scope, key, valueName, v) && registered;
  }
  std::string readme;
  if (!cmd.Value("Readme").empty() && ExpandSetupPath(cmd.Value("Readme"), readme) &&
      PathExists(readme))
    registered = store.WriteString(scope, key, "Readme", readme) && registered;
  registered = store.WriteInteger(scope, key, "NoModify", 1) && registered;
  registered = store.WriteInteger(scope, key, "NoRepair", 1) && registered;
  // A failed registration is only logged, and the installation goes on.
  if (!registered) s.log.push_back("uninstall entry not registered: " + store.LastError());
  // Stored so that BuildUninstallList writes "UninstallKey=" into the list, and RunUninstall later
  // deletes this entry through it.
  s.uninstallValues.SetValue("UninstallKey", keyName);

  // The menu entry that starts the uninstaller.
  const std::string menu = s.myStartMenu.empty() ? StartMenuFolder() : s.myStartMenu;
  if (menu.empty()) return true;
  std::string icon = uninstaller;
  // An icon placeholder that cannot be expanded falls back to the uninstaller as the icon.
  if (!cmd.Value("icon").empty() && !ExpandSetupPath(cmd.Value("icon"), icon)) icon = uninstaller;
  const std::string entry = menu + name + "-uninstall.desktop";
  const std::string text = DesktopEntryText(SetupMainTextFmt(1, name), uninstaller,
                                            {param, "UninstallKey=" + keyName}, icon);
  if (!WriteSetupFile(entry, text, 0644)) {
    ShowSetupError("Write Error: " + entry);
    return false;
  }
  return true;
}

// The list holds the values, Lng, DataPath, Exec, then files, then folders. Folders are sorted,
// made unique and emitted in reverse, so a subfolder comes before its parent: "/a/" and "/a/b/"
// come out as "/a/b/", "/a/".
std::vector<std::string> BuildUninstallList() {
  const TSetupState& s = SetupState();
  std::vector<std::string> list;
  for (int i = 0; i < s.uninstallValues.Count(); ++i) list.push_back(s.uninstallValues[i]);
  list.push_back("Lng=" + s.language);
  if (!s.dataPath.empty()) list.push_back("DataPath=" + s.dataPath);
  if (!s.installedProgram.empty()) list.push_back("Exec=" + s.installedProgram);
  // Earlier files not written again in this run stay listed, so a later uninstall still removes
  // them; files written again are listed once.
  for (const std::string& f : s.earlierFiles)
    if (std::find(s.writtenFiles.begin(), s.writtenFiles.end(), f) == s.writtenFiles.end())
      list.push_back("file=" + f);
  for (const std::string& f : s.writtenFiles) list.push_back("file=" + f);
  std::vector<std::string> folders = s.createdFolders;
  folders.insert(folders.end(), s.earlierFolders.begin(), s.earlierFolders.end());
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) list.push_back("dir=" + *it);
  return list;
}

bool WriteUninstaller() {
  const TSetupState& s = SetupState();
  // Returns false when ExecuteUninstCommand has not set a file name or there is no own image. The
  // file is rebuilt from the running image plus new sections.
  if (s.uninstallerName.empty()) return false;
  const std::string image = SelfImage();
  if (image.empty()) return false;
  std::string text;
  for (const std::string& line : BuildUninstallList()) text += line + "\r\n";
  std::vector<TSectionSpec> sections;
  if (!KeptLanguageText().empty()) sections.push_back({kSectionLanguage, KeptLanguageText()});
  sections.push_back({kSectionUninstall, CompressBytes(text)});
  return WriteSetupFile(s.uninstallerName, image + BuildSectionArea(sections), 0755);
}

bool ReadUninstallListFrom(const std::string& fileBytes, std::vector<std::string>& list) {
  // The list is cleared first, so it is empty on failure: no section, an empty section, or data
  // that fails to decompress within the limit.
  list.clear();
  const TSectionFile file = ParseSectionFile(fileBytes);
  std::string compressed, text;
  if (!SectionData(fileBytes, file, kSectionUninstall, compressed) || compressed.empty() ||
      !DecompressBytes(compressed, kMaxUninstallListSize, text))
    return false;
  TQStringList lines;
  lines.SetText(text);
  list = lines.GetLines();
  return true;
}

bool ReadOwnUninstallList(std::vector<std::string>& list) {
  LoadSelfSections();
  list.clear();
  std::string compressed, text;
  if (ReadSection(kSectionUninstall, compressed) && !compressed.empty() &&
      DecompressBytes(compressed, kMaxUninstallListSize, text)) {
    TQStringList lines;
    lines.SetText(text);
    list = lines.GetLines();
  }
  // Unlike ReadUninstallListFrom, success here means the list has at least one line.
  return !list.empty();
}

std::vector<std::string> ReadUninstallList() {
  std::vector<std::string> list;
  // The error is shown, but the caller still gets the empty list.
  if (!ReadOwnUninstallList(list)) ShowSetupError("uninstall information not found");
  return list;
}

std::string UninstallProgramFolder(const std::vector<std::string>& list) {
  TQStringList values;
  for (const std::string& line : list)
    if (line.rfind("file=", 0) != 0 && line.rfind("dir=", 0) != 0) values.Add(line);
  const std::string exec = values.Value("Exec");
  // Used by the running-program check; without an absolute Exec it falls back to the uninstaller's
  // own folder.
  if (!exec.empty() && exec[0] == '/') return FolderOf(exec);
  return FolderOf(SelfFileName());
}

std::vector<std::string> ProtectedDataFolders(const TQStringList& values) {
  std::vector<std::string> folders;
  // Each folder gets a trailing slash, must be absolute and longer than "/", and is added once.
  auto add = [&folders](std::string folder) {
    folder = WithSlash(folder);
    if (folder.size() > 1 && folder[0] == '/' &&
        std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  };
  add(values.Value("DataPath"));
  // The program may have been pointed at another data folder since: its settings file
  // (beside it, named like it with ".ini") says where, relative to the program folder when
  // inside it; without a setting the program uses "DemoData/" beside itself.
  const std::string exec = values.Value("Exec");
  if (!exec.empty() && exec[0] == '/') {
    const std::string programDir = FolderOf(exec);
    TQStringList settings;
    settings.LoadFromFile(ChangeFileExtension(exec, ".ini"));
    std::string dataPath = settings.Value("DataPath");
    for (char& c : dataPath)
      if (c == '\\') c = '/';
    // For example, Exec "/opt/app/prog" with no setting gives "/opt/app/DemoData/"; backslashes in
    // a setting were turned into slashes above.
    if (dataPath.empty()) dataPath = "DemoData/";
    add(dataPath[0] == '/' ? dataPath : programDir + dataPath);
    // The data folder it offers beside the sample data, and the backups it makes beside
    // itself unless told otherwise.
    for (const char* folder : {"Data/", "Backup/"})
      if (PathExists(programDir + folder)) add(programDir + folder);
  }
  return folders;
}

std::vector<std::string> UnchangeableEntries(const std::vector<std::string>& list) {
  std::vector<std::string> blocked;
  // An admin run is never blocked. Otherwise it lists the existing files this account cannot
  // remove: files owned by another account, or files in a folder it cannot write to.
  if (SetupState().isAdmin) return blocked;
  TQStringList values;
  for (const std::string& line : list)
    if (line.rfind("file=", 0) != 0 && line.rfind("dir=", 0) != 0) values.Add(line);
  const std::vector<std::string> data = ProtectedDataFolders(values);
  const unsigned me = PfEffectiveUser();
  std::vector<std::string> writableFolders;
  for (const std::string& line : list) {
    if (line.rfind("file=", 0) != 0) continue;
    const std::string file = line.substr(5);
    if (file.empty() || file[0] != '/' || KeptOnUninstall(file)) continue;
    if (std::any_of(data.begin(), data.end(),
                    [&file](const std::string& folder) { return InsideFolder(file, folder); }))
      continue;
    TPfInfo info;
    if (PfLstat(file, info) != 0 || info.kind == TPfKind::Missing) continue;
    // Another account's file stays: it may be another account's program (our installer
    // never leaves one there).
    bool ok = info.owner == me;
    const std::string folder = FolderOf(file);
    // Each folder is checked once while it stays writable; only writable folders are cached, so a
    // folder that cannot be written is checked again for every file in it.
    if (ok && std::find(writableFolders.begin(), writableFolders.end(), folder) ==
                  writableFolders.end()) {
      ok = IsFolderWritable(folder);
      if (ok) writableFolders.push_back(folder);
    }
    if (!ok) blocked.push_back(file);
  }
  return blocked;
}

TUninstallResult RunUninstall(const std::vector<std::string>& args) {
  TUninstallResult result;
  TSetupState& s = SetupState();
  s.errorText.clear();
  std::vector<std::string> list;
  const bool found = ReadOwnUninstallList(list);
  // The order matters: the running-program check and the permission check both come before
  // anything is deleted, so a refused or not-permitted run changes nothing.
  if (s.programRunning && s.programRunning(UninstallProgramFolder(list))) {
    result.refused = true;
    return result;
  }
  if (!found) ShowSetupError("uninstall information not found");
  // Another account's installation: nothing is removed, not even its registry entry.
  result.blocked = UnchangeableEntries(list);
  if (!result.blocked.empty()) {
    result.notPermitted = true;
    return result;
  }
  // The key from the command line is deleted even when the list is empty; then the key stored in
  // the list is deleted, which may be the same one.
  DeleteUninstallKey(UninstallKeyArgument(args));
  if (list.empty()) return result;
  result.listFound = true;
  TQStringList values;
  for (const std::string& line : list)
    if (line.rfind("file=", 0) != 0 && line.rfind("dir=", 0) != 0) values.Add(line);
  DeleteUninstallKey(values.Value("UninstallKey"));
  result.dataFolders = ProtectedDataFolders(values);

  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->rfind("file=", 0) != 0) continue;
    const std::string file = it->substr(5);
    if (file.empty() || file[0] != '/' || KeptOnUninstall(file)) continue;
    // Files inside a data folder are never removed; only those that still exist are reported as
    // kept.
    if (std::any_of(result.dataFolders.begin(), result.dataFolders.end(),
                    [&file](const std::string& folder) { return InsideFolder(file, folder); })) {
      if (PathExists(file)) result.keptData.push_back(file);
      continue;
    }
    if (!PathExists(file)) continue;
    // A failed unlink is recorded, and the loop goes on with the next file.
    if (PfUnlink(file) != 0) result.failed.push_back(file);
  }
  std::vector<std::string> folders;
  SplitList(list, nullptr, &folders);
  // This first pass runs in reverse list order, shallowest folder first, and its errors are
  // ignored.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) PfRemoveFolder(*it);
  // Once more in list order (deepest first), now that subfolders are gone. A folder that
  // still holds something (data, a file of the user's) stays, as it should.
  for (const std::string& folder : folders) {
    if (folder.empty() || folder[0] != '/') continue;
    const int e = PfRemoveFolder(folder);
    // Only errors other than "absent", ENOTEMPTY and EEXIST count as failures; EEXIST is handled
    // like a folder that is not empty.
    if (e != 0 && e != ENOENT && e != ENOTEMPTY && e != EEXIST) result.failed.push_back(folder);
    // A folder that stays because it holds something of the user's (a menu folder, ~/.local)
    // must not stay open to other accounts, as an earlier version left them; the data stays
    // shared.
    if (e == ENOTEMPTY || e == EEXIST) {
      // A prefix test: the folder counts as data when it is a data folder or lies below one.
      const bool data = std::any_of(
          result.dataFolders.begin(), result.dataFolders.end(),
          [&folder](const std::string& d) { return folder.compare(0, d.size(), d) == 0; });
      TPfInfo info;
      // Only this account's own folders that are group- or other-writable (mode & 022) or carry a
      // default access list are narrowed. Passing mode & 0755 drops the write bits, so 0777
      // becomes 0755.
      if (!data && PfStat(folder, info) == 0 && info.owner == PfEffectiveUser() &&
          ((info.mode & 022) != 0 || !DefaultAccessListText(folder).empty()))
        WithdrawUsersAccess(folder, info.mode & 0755);
    }
  }
  return result;
}
