/*
 * Holds the backup texts, reads and writes the backup settings, decides when an automatic backup
 * is due and makes the copies. AutoBackupCheck and BackupNow1Click both lead to BackupDatabase.
 * That function saves pending changes, takes the store's reservation and copies the store file
 * under a dated name into the backup folder, along with the history. It then records the day of
 * the backup. TBackupEnvironment carries the store, the mode flags and optional settings, clock
 * and callbacks; when they are absent, the session's settings and the global clock are used.
 * Messages are shown only after the reservation and the hourglass have ended.
 */
#include "app/BackupUnit.h"

#include <cstdio>

#include "basic/Cp1252.h"
#include "basic/FileCtrl2.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/UserInteraction.h"
#include "data/AccessProtection.h"
#include "data/HistoryUnit.h"
#include "data/IniUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockUnit.h"
#include "data/UnitTR100.h"
#include "platform/PlatformFileAccess.h"
#include "platform/PlatformFiles.h"

// ---------------------------------------------------------------------------------------
// Message tables

const TMLStringList* BackupMainTexts() {
  // Built once on first use. Entry 0 names the table, and the other numbers are the keys GetMLText
  // looks up.
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("BackupUnit", 0);
    t->Add255Obj("Das Backup-Verzeichnis konnte nicht erstellt werden.", 7);
    t->Add255Obj("Der Backup-Vorgang wurde unvollst\xE4" "ndig abgebrochen.", 8);
    t->Add255Obj("Die Datensicherung wurde durchgef\xFC" "hrt.#13##13#Backup-Ordner:", 9);
    return t;
  }();
  return table;
}

const TMLStringList* BackupFrameTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("TBackupFrame", 0);
    t->Add255Obj("keine Angabe", 1);
    // Entry 2 holds the names of all intervals in one string, separated by ';'.
    t->Add255Obj("manuell;t\xE4glich (nach Benutzung);w\xF6" "chentlich (nach Benutzung);"
                 "monatlich (nach Benutzung)",
                 2);
    return t;
  }();
  return table;
}

const TMLStringList* BackupQuestionTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("TBackupRequesterForm", 0);
    t->Add255Obj("Einstellungen", 1);
    t->Add255Obj("Es wurde noch keine Datensicherung erstellt.", 2);
    t->Add255Obj("Die letzte Datensicherung ist vom %1.", 3);
    t->Add255Obj("Das automatische Backup wurde abgeschaltet!", 4);
    return t;
  }();
  return table;
}

std::string BackupMainText(int number) { return GetMLText(BackupMainTexts(), number); }
std::string BackupFrameText(int number) { return GetMLText(BackupFrameTexts(), number); }
std::string BackupQuestionText(int number) { return GetMLText(BackupQuestionTexts(), number); }
std::string BackupQuestionTextFmt(int number, const std::string& argument) {
  return GetMLTextFmt(BackupQuestionTexts(), number, argument);
}

// ---------------------------------------------------------------------------------------
// Settings

TBackupSettings& BackupSettings() { return ClientSession().Backup; }

// Turns the stored day count back into an interval. Any value other than "0", "7" or "30", for
// example "14" or empty text, gives daily.
int BackupIntervalFromDays(const std::string& days) {
  if (days == "0") return biManual;
  if (days == "7") return biWeekly;
  if (days == "30") return biMonthly;
  return biDaily;
}

// Accepts only "YYYY-MM-DD" and returns 0 for anything else. For example, "2024-02-30" gives 2024,
// 2, 30, but February 2024 has 29 days, so the result is 0. IsBackupDue treats 0 as "never backed
// up".
TPackedDate BackupDateFromText(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return 0;
  int parts[3] = {0, 0, 0};
  const int starts[3] = {0, 5, 8};
  const int lengths[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (int i = 0; i < lengths[p]; ++i) {
      const char ch = text[starts[p] + i];
      if (ch < '0' || ch > '9') return 0;
      parts[p] = parts[p] * 10 + (ch - '0');
    }
  }
  if (parts[0] < 1 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1) return 0;
  const TPackedDate date = PackDate(parts[0], parts[1], parts[2]);
  if (parts[2] > DaysInMonth(date)) return 0;
  return date;
}

bool InsideBuildFolder(const std::string& programFolder) {
  std::string folder = programFolder;
  AddBackslash(folder);
  // Checks the folder and at most two parents for a CMakeCache.txt file. For example, "/a/b/c/" is
  // checked, then "/a/b/", then "/a/".
  for (int up = 0; up < 3 && folder.size() > 1; ++up) {
    TPfInfo info;
    if (PfStat(folder + "CMakeCache.txt", info) == 0 && info.kind == TPfKind::File) return true;
    folder.pop_back();
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) break;
    folder.resize(slash + 1);
  }
  return false;
}

void ReadBackupSettings(TBackupSettings& settings, const std::string& programFolder) {
  // A client opened after another must not inherit the other's folder, interval or date.
  settings = TBackupSettings{};
  std::string value;
  if (ReadSetting(kSettingsDataLevel, "BackupPath", value)) settings.Path = value;
  // With no stored path, the default is the program folder plus "Backup/", or the data folder plus
  // "Backup/" when the program runs from a build folder.
  if (settings.Path.empty()) {
    settings.Path = programFolder;
    AddBackslash(settings.Path);
    // A build folder is deleted by a clean build, and the backups with it.
    if (InsideBuildFolder(settings.Path) && !MandantState().DataPath.empty())
      settings.Path = MandantState().DataPath;
    AddBackslash(settings.Path);
    settings.Path += "Backup/";
  }
  // The path always ends in a separator, so file names are appended to it directly.
  AddBackslash(settings.Path);
  if (ReadSetting(kSettingsDataLevel, "BackupInterval", value))
    settings.Interval = BackupIntervalFromDays(value);
  if (ReadSetting(kSettingsDataLevel, "BackupRequester", value))
    settings.Requester = value != "0";
  if (ReadSetting(kSettingsDataLevel, "BackupLastDate", value))
    settings.LastDate = BackupDateFromText(value);
}

bool WriteBackupInterval(const TBackupSettings& settings) {
  // The day count is stored, not the enum value; BackupIntervalFromDays reads it back.
  return WriteUserSettingOrSay("BackupInterval",
                               std::to_string(BackupIntervalDays(settings.Interval)));
}

bool WriteBackupRequester(const TBackupSettings& settings) {
  return WriteUserSettingOrSay("BackupRequester", settings.Requester ? "1" : "0");
}

bool WriteBackupLastDate(const TBackupSettings& settings) {
  return WriteUserSettingOrSay("BackupLastDate", PackedDateToIsoStr(settings.LastDate));
}

void ApplyBackupQuestionAnswer(TBackupSettings& settings, int answer, bool notAgain) {
  // Only a Yes or No with the box ticked, while the question is still on, changes anything. Yes
  // only stops the question. No also switches to manual backups and says so.
  if (answer != mrYes && answer != mrNo) return;
  if (!settings.Requester || !notAgain) return;
  settings.Requester = false;
  WriteBackupRequester(settings);
  if (answer == mrNo) {
    settings.Interval = biManual;
    WriteBackupInterval(settings);
    ShowInfo(BackupQuestionText(4));
  }
}

// ---------------------------------------------------------------------------------------
// When an automatic backup is due

bool IsBackupDue(int intervalDays, TPackedDate lastDate, TPackedDate today) {
  // Examples: interval 0 is never due, and a last date of 0 is always due. For interval 7 with a
  // last backup on 10 May, the next date is 17 May, due from that day on. For 30 or more, any
  // other calendar month is due, so a backup on 31 May is due again on 1 June.
  if (intervalDays <= 0) return false;
  if (lastDate <= 0) return true;
  if (intervalDays < 30) {
    TPackedDate next = lastDate;
    for (int i = 0; i < intervalDays; ++i) next = NextDay(next);
    return next <= today;
  }
  return PackedYear(today) != PackedYear(lastDate) || PackedMonth(today) != PackedMonth(lastDate);
}

// ---------------------------------------------------------------------------------------
// Making backups

namespace {

bool PathTaken(const std::string& path) {
  TPfInfo info;
  // Any existing entry, whatever its kind, counts as taken.
  return PfLstat(path, info) == 0 && info.kind != TPfKind::Missing;
}

std::string TwoDigits(int value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

TBackupSettings& SettingsOf(const TBackupEnvironment& env) {
  return env.Settings != nullptr ? *env.Settings : BackupSettings();
}

const IClock& ClockOf(const TBackupEnvironment& env) {
  return env.ClockSource != nullptr ? *env.ClockSource : Clock();
}

// Turns the hourglass off however the backup ends.
class TBusyScope {
 public:
  // Keeps a reference to the function, so the environment's Busy must outlive the scope. End
  // switches the hourglass off at most once, which lets the error paths end it before their
  // message.
  explicit TBusyScope(const std::function<void(bool)>& busy) : busy_(busy) {
    if (busy_) busy_(true);
  }
  ~TBusyScope() { End(); }
  void End() {
    if (busy_ && on_) busy_(false);
    on_ = false;
  }

 private:
  const std::function<void(bool)>& busy_;
  bool on_ = true;
};

}  // namespace

std::string BackupFileName(const std::string& folder, const std::string& title, double localNow) {
  const TDateTimeParts t = DecodeDateTime(localNow);
  // Names are tried in this order: "B/Kunde 2024-05-15.ada", then "... 10.07.ada", then "...
  // 10.07.42.ada", then "... 10.07.42 (2).ada", "(3)" and so on. An existing file is never
  // overwritten.
  const std::string base =
      folder + title + " " + PackedDateToIsoStr(PackDate(t.year, t.month, t.day));
  std::string name = base + ".ada";
  if (!PathTaken(name)) return name;
  const std::string withMinute = base + " " + TwoDigits(t.hour) + "." + TwoDigits(t.minute);
  name = withMinute + ".ada";
  if (!PathTaken(name)) return name;
  // Two backups within one minute: neither may replace the other.
  const std::string withSecond = withMinute + "." + TwoDigits(t.second);
  name = withSecond + ".ada";
  for (int n = 2; PathTaken(name); ++n) name = withSecond + " (" + std::to_string(n) + ").ada";
  return name;
}

std::string EffectiveBackupFolder(const std::string& folder, const std::string& dataPath) {
  std::string result = folder;
  AddBackslash(result);
  std::string data = dataPath;
  AddBackslash(data);
  // A folder that is empty or the same as the data folder, compared without case, becomes the data
  // folder plus "Backup/". For example, "/d/" with data "/d" gives "/d/Backup/".
  if (result.empty() || (!data.empty() && AnsiSameText(result, data))) result = data + "Backup/";
  return result;
}

bool BackupDatabase(const TBackupEnvironment& env, const std::string& folder, bool recordDate,
                    std::string* fileName) {
  // The name is cleared first, so a failed call never leaves an earlier name for the caller.
  if (fileName) fileName->clear();
  TMiniDB* db = env.DB;
  if (env.SandboxMode || env.TimeTravelMode || db == nullptr || !db->Opened || db->NoSave)
    return false;
  TBackupSettings& settings = SettingsOf(env);
  const std::string target = EffectiveBackupFolder(folder, env.DataPath);

  TBusyScope busy(env.Busy);
  UI().ProcessPendingEvents();
  // The store saves its pending changes first, under its own short reservation, so that
  // any message of that save is shown while no other station is kept waiting.
  if (!db->Commit()) {
    busy.End();
    ShowError(BackupMainText(8));
    return false;
  }

  // The outcome is kept so that its messages are shown after the block ends and the reservation is
  // released.
  enum { kOk, kNoFolder, kCopyFailed } outcome = kOk;
  std::string made;
  TPackedDate today = 0;
  {
    if (db->AccessProtection == nullptr) {
      busy.End();
      // A LockFailed callback, when set, replaces the default message.
      env.LockFailed ? env.LockFailed() : ShowError(WriteAccessRefusedText(db));
      return false;
    }
    TReservation reservation(*db->AccessProtection);
    if (!reservation.Held()) {
      busy.End();
      env.LockFailed ? env.LockFailed() : ShowError(WriteAccessRefusedText(db));
      return false;
    }
    db->Load();
    const double localNow = UtcToLocal(ClockOf(env).NowUTC());
    // The local date serves both the file name and the recorded LastDate.
    today = DateTimeToPacked(localNow);
    if (PfMakeFolders(target) != 0) {
      outcome = kNoFolder;
    } else {
      made = BackupFileName(target, db->FileTitle, localNow);
      TPfInfo source;
      const bool onDisk = PfStat(db->FileName, source) == 0 && source.kind == TPfKind::File;
      // The copy is of the file as every station sees it now; a store that was never
      // written yet has only its lines in memory.
      bool ok = onDisk ? CopyFileReplacing(db->FileName, made) : db->SaveTo(made);
      if (!ok) made.clear();
      // The history is copied even when the store copy failed; either failure makes the outcome
      // kCopyFailed.
      ok = HistoryCopyTo(target) && ok;
      if (!ok) outcome = kCopyFailed;
    }
  }
  busy.End();

  if (outcome == kNoFolder) {
    ShowError(BackupMainText(7) + "\r" + target);
    return false;
  }
  if (outcome == kCopyFailed) {
    ShowError(BackupMainText(8));
    return false;
  }
  // The date is written only when it changes, so several backups on one day write it once.
  if (recordDate && today != settings.LastDate) {
    settings.LastDate = today;
    WriteBackupLastDate(settings);
  }
  if (fileName) *fileName = made;
  return true;
}

bool BackupNow1Click(const TBackupEnvironment& env) {
  if (env.SandboxMode) {
    ShowInfo(CoreText(75));
    return false;
  }
  const TBackupSettings& settings = SettingsOf(env);
  std::string made;
  if (!BackupDatabase(env, settings.Path, true, &made)) return false;
  // The message names the folder of the new file: its name up to and including the last '/'.
  ShowInfo(BackupMainText(9) + "\r" + made.substr(0, made.rfind('/') + 1));
  return true;
}

bool AutoBackupCheck(const TBackupEnvironment& env) {
  TMiniDB* db = env.DB;
  // Unlike BackupDatabase, this also refuses in read-only mode. A manual interval has 0 days and
  // never runs.
  if (env.SandboxMode || env.TimeTravelMode || env.ReadOnlyMode || db == nullptr ||
      !db->Opened || db->NoSave)
    return false;
  TBackupSettings& settings = SettingsOf(env);
  const int days = BackupIntervalDays(settings.Interval);
  if (days == 0) return false;
  // A save that fails has told the user why; a backup now would only repeat it.
  if (!db->Commit() || !db->SavedOnce) return false;
  const TPackedDate today = DateTimeToPacked(UtcToLocal(ClockOf(env).NowUTC()));
  if (!IsBackupDue(days, settings.LastDate, today)) return false;
  // Asked before the backup takes the reservation: no station waits on this answer.
  if (settings.Requester && (!env.Ask || env.Ask() != mrYes)) return false;
  return BackupDatabase(env, settings.Path, true);
}
