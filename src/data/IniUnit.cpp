#include "data/IniUnit.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "basic/Cp1252.h"
#include "basic/FileCtrl2.h"
#include "basic/IndirectRunUnit.h"
#include "basic/MultiLingua.h"
#include "basic/ParamsUnit.h"
#include "basic/RegistryUnit.h"
#include "basic/UserInteraction.h"
#include "platform/PlatformFiles.h"

const TMLStringList* IniUnitTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("IniUnit", 0);
    t->Add255Obj("Die Datei %1 konnte nicht gespeichert werden.", 1);
    return t;
  }();
  return table;
}

namespace {

// The settings file that the last write could not read or replace; empty when it could, or
// when the write failed for another reason.
std::string gUnsavedFile;

bool IsDataPathKey(const std::string& name) { return AnsiSameText(name, "DATAPATH"); }

int EffectiveLevel(int level, const std::string& name) {
  return IsDataPathKey(name) ? kSettingsProgramLevel : level;
}

// The file name with its extension (if any) exchanged for ".ini".
std::string IniNameOf(const std::string& programFile) {
  if (programFile.empty()) return std::string();
  const std::size_t slash = programFile.find_last_of('/');
  const std::size_t dot = programFile.find_last_of('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExt ? programFile.substr(0, dot) : programFile) + ".ini";
}

std::string FileNamePart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

TSettingsCache* CacheOf(TMandantState& state, int level) {
  if (level == kSettingsProgramLevel) return &state.Level0Cache;
  if (level == kSettingsDataLevel) return &state.Level1Cache;
  return nullptr;
}

// Reads the settings file into its cache under the reservation the caller holds. A file
// that does not exist yet reads as empty. False, with an emptied and unstamped cache, when
// the file exists but cannot be read: nothing may be written on the strength of it.
bool ReloadCache(TMandantState& state, TSettingsCache& cache, const std::string& fileName) {
  std::vector<std::string> lines;
  const int loaded = LoadTextFile(fileName, lines);
  cache.FileName = fileName;
  if (loaded == ltfReadError) {
    cache.Lines.Clear();
    cache.Invalidate();
    return false;
  }
  cache.Lines.SetLines(std::move(lines));
  state.Stamp(cache);
  return true;
}

// The cache of a file, read again unless it is fresh. Without the reservation the old
// content stays (unstamped, so the next access tries again).
TSettingsCache* RefreshCache(TSettingsCache* cache, const std::string& fileName) {
  TMandantState& state = MandantState();
  if (!cache) return nullptr;
  if (fileName.empty()) {
    cache->Lines.Clear();
    cache->FileName.clear();
    cache->Invalidate();
    return cache;
  }
  if (state.IsFresh(*cache, fileName)) return cache;
  TReservation reservation(state.GlobalReservation());
  if (!reservation.Held()) {
    // Another file's lines must not stand in for this one's.
    if (cache->FileName != fileName) cache->Lines.Clear();
    cache->FileName = fileName;
    cache->Invalidate();
    return cache;
  }
  ReloadCache(state, *cache, fileName);
  return cache;
}

TSettingsCache* RefreshSettings(int level) {
  TMandantState& state = MandantState();
  return RefreshCache(CacheOf(state, level), SettingsFileName(level));
}

std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The installation's settings file (or, while there is none, its folder) belongs to another
// account: this account's changes are then its own. The installing account's changes are the
// installation's.
bool AnotherAccountsInstallation(const std::string& fileName) {
  TPfInfo info;
  if (PfStat(fileName, info) == 0 && info.kind == TPfKind::File)
    return info.owner != PfEffectiveUser();
  return PfStat(FolderPart(fileName), info) == 0 && info.kind == TPfKind::Folder &&
         info.owner != PfEffectiveUser();
}

// The folders of the account's own file, each made for the account alone.
bool MakeOwnFolders(const std::string& fileName) {
  const std::string folder = FolderPart(fileName);
  for (std::size_t pos = folder.find('/', 1); pos != std::string::npos;
       pos = folder.find('/', pos + 1)) {
    const std::string part = folder.substr(0, pos + 1);
    TPfInfo info;
    if (PfStat(part, info) == 0 && info.kind == TPfKind::Folder) continue;
    const int e = PfMakeFolder(part, 0700);
    if (e != 0 && e != EEXIST) return false;
  }
  return true;
}

// The file's new lines, saved safely; the cache holds them once they are on disk.
bool SaveLines(TMandantState& state, TSettingsCache& cache, const std::string& fileName,
               const TQStringList& lines) {
  if (!lines.SaveToFileSafe(fileName, false)) {
    cache.Invalidate();
    gUnsavedFile = fileName;
    return false;
  }
  cache.Lines = lines;
  state.Stamp(cache);
  return true;
}

// Sets one value in a settings file, under the reservation the caller holds, after reading
// it again (another station may have changed it within the cache's lifetime, and its change
// must survive ours). An empty value removes the line, unless `keepEmpty`: then it is
// stored as "name=". A file that already holds the value is not touched.
bool StoreInFile(TMandantState& state, TSettingsCache& cache, const std::string& fileName,
                 const std::string& name, const std::string& value, bool keepEmpty) {
  if (!ReloadCache(state, cache, fileName)) {
    gUnsavedFile = fileName;
    return false;
  }
  TQStringList lines = cache.Lines;
  const int index = lines.IndexOfName(name);
  if (keepEmpty) {
    if (index >= 0 && lines.ValueFromIndex(index) == value) return true;
    if (index >= 0)
      lines.Put(index, name + "=" + value);
    else
      lines.Add(name + "=" + value);
  } else {
    if (lines.Value(name) == value) return true;
    lines.SetValue(name, value);
  }
  return SaveLines(state, cache, fileName, lines);
}

// Removes the name's line from a settings file (nothing to do when it has none).
bool RemoveFromFile(TMandantState& state, TSettingsCache& cache, const std::string& fileName,
                    const std::string& name) {
  if (!ReloadCache(state, cache, fileName)) {
    gUnsavedFile = fileName;
    return false;
  }
  const int index = cache.Lines.IndexOfName(name);
  if (index < 0) return true;
  TQStringList lines = cache.Lines;
  lines.Delete(index);
  return SaveLines(state, cache, fileName, lines);
}

// A program-level setting: into the installation's file, unless that is another account's;
// then into this account's own file, which holds only what differs from the installation's
// value, so that a later change of the installation still reaches every account that did
// not change that setting itself.
bool WriteProgramSetting(TMandantState& state, const std::string& name, const std::string& value) {
  const std::string installation = SettingsFileName(kSettingsProgramLevel);
  const std::string own = OwnSettingsFileName();
  if (installation.empty()) return false;
  TReservation reservation(state.GlobalReservation());
  if (!reservation.Held()) return false;
  if (own.empty() || !AnotherAccountsInstallation(installation)) {
    if (!StoreInFile(state, state.Level0Cache, installation, name, value, false)) return false;
    // A value of the account's own would hide the one just written.
    return own.empty() || RemoveFromFile(state, state.OwnLevel0Cache, own, name);
  }
  if (ReloadCache(state, state.Level0Cache, installation)) {
    const int index = state.Level0Cache.Lines.IndexOfName(name);
    const std::string installed =
        index >= 0 ? state.Level0Cache.Lines.ValueFromIndex(index) : std::string();
    if (value == installed) return RemoveFromFile(state, state.OwnLevel0Cache, own, name);
  }
  if (!MakeOwnFolders(own)) {
    gUnsavedFile = own;
    return false;
  }
  return StoreInFile(state, state.OwnLevel0Cache, own, name, value, true);
}

bool HasControlChar(const std::string& text, bool allowTab) {
  for (unsigned char c : text)
    if (c < ' ' && !(allowTab && c == '\t')) return true;
  return false;
}

// The registry value that holds the per-user (or machine-wide) settings text.
constexpr const char* kRegistryIniValue = "ini";

std::string ReadRegistryIniText(bool machineWide) {
  return RegReadString(machineWide, kRegistryIniValue);
}

bool WriteRegistryIniText(bool machineWide, const std::string& text) {
  return RegWriteString(machineWide, kRegistryIniValue, text);
}

TSettingsCache& RefreshRegistry(bool machineWide, bool force) {
  TMandantState& state = MandantState();
  TSettingsCache& cache = machineWide ? state.RegMachineCache : state.RegUserCache;
  if (!force && state.IsFresh(cache, kRegistryIniValue)) return cache;
  cache.Lines.SetText(ReadRegistryIniText(machineWide));
  cache.FileName = kRegistryIniValue;
  state.Stamp(cache);
  return cache;
}

}  // namespace

std::string SettingsFileName(int level) {
  TMandantState& state = MandantState();
  if (state.ProgramIniName.empty()) state.ProgramIniName = IniNameOf(OriginExeName());
  if (level == kSettingsProgramLevel) return state.ProgramIniName;
  if (level == kSettingsDataLevel) {
    if (state.DataPath.empty() || state.ProgramIniName.empty()) return std::string();
    std::string folder = state.DataPath;
    AddBackslash(folder);
    return folder + FileNamePart(state.ProgramIniName);
  }
  return std::string();
}

std::string OwnSettingsFileName() {
  TMandantState& state = MandantState();
  if (!state.OwnIniName.empty()) return state.OwnIniName;
  const std::string program = SettingsFileName(kSettingsProgramLevel);
  std::string config = GetSpecialFolderPath(sfAppData);
  if (program.empty() || program[0] != '/' || config.empty() || config[0] != '/')
    return std::string();
  AddBackslash(config);
  state.OwnIniName = config + "Tessaro" + program;
  return state.OwnIniName;
}

bool ReadSetting(int level, const std::string& name, std::string& value) {
  value.clear();
  if (name.empty()) return false;
  if (FindParam(name, &value) > 0) return true;
  if (EffectiveLevel(level, name) == kSettingsProgramLevel) {
    const TSettingsCache* own = RefreshCache(&MandantState().OwnLevel0Cache, OwnSettingsFileName());
    const int index = own ? own->Lines.IndexOfName(name) : -1;
    if (index >= 0) {
      value = own->Lines.ValueFromIndex(index);
      return true;
    }
  }
  TSettingsCache* cache = RefreshSettings(EffectiveLevel(level, name));
  if (!cache) return false;
  const int index = cache->Lines.IndexOfName(name);
  if (index < 0) return false;
  value = cache->Lines.ValueFromIndex(index);
  return true;
}

std::string ReadSettingStr(int level, const std::string& name) {
  std::string value;
  ReadSetting(level, name, value);
  return value;
}

bool WriteSetting(int level, const std::string& name, const std::string& value) {
  TMandantState& state = MandantState();
  if (state.ReadOnlyMode || state.TimeTravelMode || name.empty()) return true;
  if (name.find('=') != std::string::npos || HasControlChar(name, false) ||
      HasControlChar(value, true))
    return false;
  level = EffectiveLevel(level, name);
  gUnsavedFile.clear();
  bool ok = false;
  if (level == kSettingsProgramLevel) {
    ok = WriteProgramSetting(state, name, value);
  } else {
    TSettingsCache* cache = CacheOf(state, level);
    const std::string fileName = SettingsFileName(level);
    if (!cache || fileName.empty()) return false;
    TReservation reservation(state.GlobalReservation());
    if (!reservation.Held()) return false;
    ok = StoreInFile(state, *cache, fileName, name, value, false);
  }
  return ok;
}

bool WriteUserSetting(const std::string& name, const std::string& value) {
  if (IsDataPathKey(name)) return WriteSetting(kSettingsProgramLevel, name, value);
  if (!WriteSetting(kSettingsDataLevel, name, value)) return false;
  WriteSetting(kSettingsProgramLevel, name, "");
  return true;
}

bool WriteUserSettingOrSay(const std::string& name, const std::string& value) {
  if (WriteUserSetting(name, value)) return true;
  // Only a file that could not be read or replaced is named; the reservation has been given
  // back by now.
  const std::string unsaved = std::exchange(gUnsavedFile, std::string());
  auto& told = MandantState().UnsavedSettingsTold;
  if (!unsaved.empty() && std::find(told.begin(), told.end(), unsaved) == told.end()) {
    told.push_back(unsaved);
    UI().ShowMessage(TMsgKind::Error, GetMLTextFmt(IniUnitTexts(), 1, unsaved));
  }
  return false;
}

const TQStringList& RegistryIniLines(bool machineWide) {
  return RefreshRegistry(machineWide, false).Lines;
}

bool ReadDataSetting(const std::string& name, std::string& value) {
  value.clear();
  if (name.empty()) return false;
  const TQStringList& lines = RegistryIniLines(false);
  const int index = lines.IndexOfName(name);
  if (index < 0) return false;
  value = lines.ValueFromIndex(index);
  return true;
}

std::string ReadDataSettingStr(const std::string& name) {
  std::string value;
  ReadDataSetting(name, value);
  return value;
}

bool WriteDataSetting(const std::string& name, const std::string& value) {
  TMandantState& state = MandantState();
  if (state.ReadOnlyMode || name.empty()) return true;
  if (name.find('=') != std::string::npos || HasControlChar(name, false) ||
      HasControlChar(value, true))
    return false;
  // Another program of this user may have changed the text since we read it.
  TSettingsCache& cache = RefreshRegistry(false, true);
  if (cache.Lines.Value(name) == value) return true;
  TQStringList lines = cache.Lines;
  lines.SetValue(name, value);
  if (!WriteRegistryIniText(false, lines.GetText())) {
    cache.Invalidate();
    return false;
  }
  cache.Lines = lines;
  state.Stamp(cache);
  return true;
}
