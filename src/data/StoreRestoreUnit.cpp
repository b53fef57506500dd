#include "data/StoreRestoreUnit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "basic/BasicsUnit.h"
#include "basic/FileCtrl2.h"
#include "basic/Hex32Unit.h"
#include "basic/SLUnit.h"
#include "basic/ValueString.h"
#include "data/MiniDBUnit.h"
#include "data/StockUnit.h"
#include "data/StoreWriteUnit.h"
#include "data/TimeTravelUnit.h"
#include "platform/PlatformFileAccess.h"
#include "platform/PlatformFiles.h"

namespace {

// The value of a store file's header line `name` among `lines`; empty when it has none.
std::string HeaderValueOf(const std::vector<std::string>& lines, const std::string& name) {
  for (const std::string& line : lines)
    if (line.size() > name.size() && line[name.size()] == '=' &&
        AnsiSameText(line.substr(0, name.size()), name))
      return line.substr(name.size() + 1);
  return {};
}

// The lines without the header line `name`.
std::vector<std::string> WithoutHeader(std::vector<std::string> lines, const std::string& name) {
  std::erase_if(lines, [&name](const std::string& line) {
    return line.size() > name.size() && line[name.size()] == '=' &&
           AnsiSameText(line.substr(0, name.size()), name);
  });
  return lines;
}

bool IsStoreText(const std::vector<std::string>& lines) {
  return !lines.empty() && lines[0] == "\x01";
}

// The year folders ("yyyy") of a time-travel folder, oldest first.
std::vector<std::string> YearFolders(const std::string& folder) {
  std::vector<std::string> years;
  ListSubfolders(folder, years);
  std::erase_if(years, [](const std::string& y) {
    return y.size() != 4 ||
           !std::all_of(y.begin(), y.end(), [](char c) { return c >= '0' && c <= '9'; });
  });
  std::sort(years.begin(), years.end());
  return years;
}

// Reads one change log line by line (a last line without its end is a write that did not
// complete, as for the replay) and counts into `facts` what lies after `after`.
void ScanLog(const std::string& fileName, double after, TStoreCopyFacts& facts,
             std::string& lastSave) {
  int fd = -1;
  if (PfOpenRead(fileName, fd) != 0) return;
  std::vector<std::string> batch;
  TTextLineSplitter splitter(batch);
  std::vector<char> buffer(64512);
  bool first = true;
  std::vector<std::string> items;
  TLineInfo info;
  TQStringList fields;
  for (;;) {
    std::size_t got = 0;
    if (PfRead(fd, buffer.data(), buffer.size(), got) != 0 || got == 0) break;
    splitter.Feed(buffer.data(), got);
    for (const std::string& line : batch) {
      if (first) {  // the log's start line
        first = false;
        continue;
      }
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      std::string head = line.substr(0, tab);
      const std::string timeText = FetchSemicolonField(head);
      const double time = Hex32ToDouble(timeText);
      if (time == 0 || !std::isfinite(time) || time <= after) continue;
      const int32_t id = StrToIntZero(FetchSemicolonField(head));
      const std::string user = FetchSemicolonField(head);
      if (id < 1 || id > kMaxRecordID) continue;  // a restore line, or damaged
      // The lines of one save share their time and user.
      const std::string save = timeText + ";" + user;
      if (save != lastSave) {
        ++facts.newerChanges;
        lastSave = save;
      }
      facts.highestID = std::max(facts.highestID, id);
      const std::string_view text = std::string_view(line).substr(tab + 1);
      ScanRecordLine(text, items, info);
      if (info.cls != clsSettings) continue;
      fields.SetCommaText(std::string(text));
      int64_t number = 0;
      if (TryStrToInt64(UnscrambleStr(fields.ValueOf("FormSeqNo")), number))
        facts.highestReceiptNo = std::max(facts.highestReceiptNo, number);
    }
    batch.clear();
  }
  PfClose(fd);
}

// The store as it was at the end of the month of the copy `earlier` (the copy and all of
// its change log), written as the copy `target`.
bool WriteMonthEnd(const TMiniDB& db, const std::string& earlier, const std::string& target) {
  TMiniDB past;
  if (!ReplayMonthCopy(db, earlier, std::numeric_limits<double>::max(), past)) return false;
  const bool ok = past.SaveTo(target);
  past.Close();
  return ok;
}

}  // namespace

double StoreCopySavedTime(const std::string& copyFile) {
  std::vector<std::string> lines;
  if (LoadTextFile(copyFile, lines) != ltfRead || !IsStoreText(lines)) return 0;
  const double logged = ChangeLogHeaderTime(HeaderValueOf(lines, kChangeLogPendingHeader));
  if (logged > 0) return logged;
  TPfInfo info;
  if (PfStat(copyFile, info) != 0) return 0;
  return static_cast<double>(info.mtimeNs) / 1e9 / 86400.0 + 25569.0;
}

void ScanChangesAfter(const std::string& timeTravelFolder, double savedUtc,
                      TStoreCopyFacts& facts) {
  facts.newerChanges = -1;
  facts.highestReceiptNo = 0;
  facts.highestID = 0;
  facts.monthCopies = false;
  if (timeTravelFolder.empty()) return;
  const std::string from = savedUtc > 0 ? TimebackPeriod(savedUtc) : std::string();
  std::string lastSave;
  for (const std::string& year : YearFolders(timeTravelFolder)) {
    const std::string folder = timeTravelFolder + year + "/";
    std::vector<TListedFile> copies;
    ListFiles(folder, year + "-??.ada", copies);
    if (!copies.empty()) facts.monthCopies = true;
    std::vector<TListedFile> logs;
    ListFiles(folder, year + "-??.tbl", logs);
    if (!logs.empty() && facts.newerChanges < 0) facts.newerChanges = 0;
    for (const TListedFile& log : logs) {
      const std::string month = log.name.substr(log.name.rfind('/') + 1, 7);
      if (month >= from) ScanLog(log.name, savedUtc, facts, lastSave);
    }
  }
}

TStoreCopyFacts InspectStoreCopy(const std::string& copyFile, const std::string& timeTravelFolder) {
  TStoreCopyFacts facts;
  facts.savedUtc = StoreCopySavedTime(copyFile);
  ScanChangesAfter(timeTravelFolder, facts.savedUtc, facts);
  return facts;
}

bool RestoreStoreFromCopy(const std::string& copyFile, const std::string& storeFile,
                          const TStoreCopyFacts& facts) {
  std::vector<std::string> lines;
  if (LoadTextFile(copyFile, lines) != ltfRead || !IsStoreText(lines)) return false;
  if (!facts.monthCopies) return CopyFileReplacing(copyFile, storeFile);
  // A copy taken of a restored store before its restore was complete: this restore's
  // time counts.
  lines = WithoutHeader(std::move(lines), kRestorePendingHeader);
  lines.push_back(std::string(kRestorePendingHeader) + "=" + DoubleToHex32(facts.savedUtc));
  return SaveTextFileSafe(lines, storeFile, false);
}

bool CompleteStoreRestore(TMiniDB& db, TTimebackLog& log) {
  if (db.GetHeaderValue(kRestorePendingHeader).empty()) return true;
  TStoreWrite write(db, {});
  if (!write.Ok()) return false;
  // Another station may have completed it meanwhile.
  const std::string pending = db.GetHeaderValue(kRestorePendingHeader);
  if (pending.empty()) return true;
  TStoreCopyFacts facts;
  ScanChangesAfter(log.Folder(), Hex32ToDouble(pending), facts);
  // Nothing of a completion that fails stays in memory: the store is what its file holds,
  // the restore still pending there.
  const auto giveUp = [&] {
    write.Rollback();
    db.DiscardChangesAndReread();
    return false;
  };

  if (!log.Folder().empty() && !log.Disabled()) {
    // The store as the restore left it, without the mark of the unfinished restore.
    const std::vector<std::string> restored = WithoutHeader(db.Lines, kRestorePendingHeader);
    const double utc = log.ChangeTime();
    const std::string monthCopy = log.MonthFile(utc);
    bool pastToKeep = GetFileStamp(monthCopy).exists;
    if (!pastToKeep) {
      PfMakeFolders(monthCopy.substr(0, monthCopy.rfind('/') + 1));
      const std::string earlier = log.LatestCopyBefore(utc);
      // This month's moments before the restore show the store as it was before it; with
      // no earlier month there is no such moment to show, and the month starts restored.
      pastToKeep = !earlier.empty();
      if (pastToKeep ? !WriteMonthEnd(db, earlier, monthCopy)
                     : !SaveTextFileSafe(restored, monthCopy, false))
        return giveUp();
      log.CopyWritten(utc);
    }
    std::string base;
    if (pastToKeep && !log.LogRestore(utc, restored, base)) return giveUp();
  }

  // Above every ID and receipt number the dropped changes handed out; IDs first, so that a
  // settings record made here takes none of them.
  if (facts.highestID > db.LastID) db.RaiseLastID(facts.highestID);
  if (facts.highestReceiptNo > 0) {
    int32_t settings = db.FindOrCreateSingleton(false);
    if (settings == 0) settings = db.FindOrCreateSingleton(true);
    if (settings == 0 || !write.Include({settings})) return giveUp();
    RaiseFormSeqNo(db, settings, facts.highestReceiptNo);
  }
  db.SetHeaderValueUnsaved(kRestorePendingHeader, "");
  if (write.Commit()) return true;
  db.DiscardChangesAndReread();
  return false;
}
