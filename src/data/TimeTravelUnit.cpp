#include "data/TimeTravelUnit.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basic/BasicsUnit.h"
#include "basic/DateClock.h"
#include "basic/FileCtrl2.h"
#include "basic/Hex32Unit.h"
#include "basic/IndirectRunUnit.h"
#include "basic/SLUnit.h"
#include "basic/TempFilesUnit.h"
#include "basic/ValueString.h"
#include "data/Fnv1aUnit.h"
#include "platform/PlatformFileAccess.h"
#include "platform/PlatformFiles.h"
#include "platform/PrivateFile.h"

namespace {

// A login record is a few hundred bytes; anything near this is no hand-over file of ours.
constexpr std::size_t kMaxHandOverSize = 1 << 20;

// FNV-1a, 64 bits (Fnv1aUnit): tells whether the bytes at a log's offset are those a save
// meant to append.
std::uint64_t Checksum(const std::string& bytes) {
  return Fnv1a64(kFnv1aStart, bytes.data(), bytes.size());
}

std::string HexOf(std::uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(v));
  return text;
}

// The bytes of one save's entry, handed to `put` piece by piece (false from it stops):
// `lead` (what the log needs before the entry: its start line, or the end of a torn last
// line), then the line of each record (TimebackLine, ended by CR LF; a line break inside
// would split it). False when a record has no line or `put` stopped. A save of tens of
// thousands of records makes megabytes: they are summed and written from these pieces,
// never held whole.
template <class Put>
bool ForEachEntryPiece(const std::string& lead, double utc, int32_t user,
                       const std::vector<int32_t>& ids, const TRecordLineOf& lineOf, Put&& put) {
  // Each line's head (time, ID, user) is put together in one piece.
  const std::string time = DoubleToHex32(utc) + ";";
  const std::string userPart = ";" + std::to_string(user) + "\t";
  if (!put(std::string_view(lead))) return false;
  std::string head = time;
  const std::size_t idAt = head.size();
  std::string spare;
  char digits[16];
  for (int32_t id : ids) {
    const std::string* line = lineOf(id);
    if (!line) return false;
    std::string_view text = *line;
    if (std::memchr(line->data(), '\r', line->size()) ||
        std::memchr(line->data(), '\n', line->size())) {
      spare = *line;
      for (char& ch : spare)
        if (ch == '\r' || ch == '\n') ch = ' ';
      text = spare;
    }
    head.resize(idAt);
    head.append(digits, std::to_chars(digits, digits + sizeof digits, id).ptr);
    head += userPart;
    if (!put(std::string_view(head)) || !put(text) || !put(std::string_view("\r\n", 2)))
      return false;
  }
  return true;
}

// The same gathered into blocks of about `size` bytes: for the writes, and for the sum
// (which takes long stretches at a time).
constexpr std::size_t kEntryBlock = 64 * 1024;
constexpr std::size_t kSumBlock = 16 * 1024;
template <class Put>
bool ForEachEntryBlock(const std::string& lead, double utc, int32_t user,
                       const std::vector<int32_t>& ids, const TRecordLineOf& lineOf, Put&& put,
                       std::size_t size = kEntryBlock) {
  std::string block;
  block.reserve(size + 4096);
  const bool made = ForEachEntryPiece(lead, utc, user, ids, lineOf, [&](std::string_view piece) {
    block += piece;
    if (block.size() < size) return true;
    const bool ok = put(std::string_view(block));
    block.clear();
    return ok;
  });
  return made && (block.empty() || put(std::string_view(block)));
}

// The length and the checksum of an entry; false when a record has no line.
bool MeasureEntry(const std::string& lead, double utc, int32_t user,
                  const std::vector<int32_t>& ids, const TRecordLineOf& lineOf,
                  std::int64_t& length, std::uint64_t& checksum) {
  length = 0;
  checksum = kFnv1aStart;
  return ForEachEntryBlock(
      lead, utc, user, ids, lineOf,
      [&](std::string_view block) {
        length += static_cast<std::int64_t>(block.size());
        checksum = Fnv1a64(checksum, block.data(), block.size());
        return true;
      },
      kSumBlock);
}

// The header's fields, "|"-separated: period, offset, length, checksum, time, user, IDs
// (";"-separated).
struct TEntryHeader {
  std::string period;
  std::int64_t offset = -1;
  std::int64_t length = 0;
  std::string checksum;
  double utc = 0;
  int32_t user = 0;
  std::vector<int32_t> ids;
};

bool ParseEntryHeader(const std::string& text, TEntryHeader& h) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (parts.size() < 6) {
    const std::size_t bar = text.find('|', start);
    if (bar == std::string::npos) return false;
    parts.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  const std::string idText = text.substr(start);
  h.period = parts[0];
  char* end = nullptr;
  h.offset = std::strtoll(parts[1].c_str(), &end, 10);
  if (parts[1].empty() || *end != 0 || h.offset < 0) return false;
  h.length = std::strtoll(parts[2].c_str(), &end, 10);
  if (parts[2].empty() || *end != 0 || h.length <= 0 || h.length > (1ll << 34)) return false;
  h.checksum = parts[3];
  h.utc = Hex32ToDouble(parts[4]);
  h.user = StrToIntZero(parts[5]);
  if (h.period.size() != 7 || h.utc == 0) return false;
  start = 0;
  while (start < idText.size()) {
    std::size_t semi = idText.find(';', start);
    if (semi == std::string::npos) semi = idText.size();
    const int32_t id = StrToIntZero(idText.substr(start, semi - start));
    if (id <= 0) return false;
    h.ids.push_back(id);
    start = semi + 1;
  }
  return !h.ids.empty();
}

}  // namespace

std::string TimebackPeriod(double utc) {
  TDateTimeParts parts = DecodeDateTime(utc);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d", parts.year, parts.month);
  return text;
}

std::string TimeTravelFolder(const TMandantInfoRec* rec) {
  std::string path;
  MandantDataPath(rec, "TimeTravel", path);
  return path;
}

std::string TimebackLine(double utc, int32_t id, int32_t userID, const std::string& text) {
  return DoubleToHex32(utc) + ";" + std::to_string(id) + ";" + std::to_string(userID) + "\t" +
         text;
}

double ChangeLogHeaderTime(const std::string& header) {
  TEntryHeader h;
  return ParseEntryHeader(header, h) ? h.utc : 0;
}

TTimebackLog::TTimebackLog(TAccessProtectionRegistry* registry) : TLogFile(registry) {}

void TTimebackLog::Setup(const std::string& folder) {
  Init(folder, "", true, kTimebackExt);
  CopiedPeriod.clear();
  prepared_ = TPrepared{};
  unwritten_ = TPrepared{};
}

std::string TTimebackLog::MonthFile(double utc) const {
  std::string name = GetFileName(TimebackPeriod(utc));
  if (name.empty()) return name;
  name.resize(name.size() - Ext().size());
  return name + ".ada";
}

bool TTimebackLog::LogChange(int32_t id, const std::string& text, double utc) {
  const int32_t user = CurrentUserID ? CurrentUserID() : 0;
  return Add(TimebackPeriod(utc), TimebackLine(utc, id, user, text));
}

bool TTimebackLog::LogRestore(double utc, const std::vector<std::string>& storeLines,
                              std::string& baseName) {
  baseName.clear();
  if (Folder().empty() || Disabled()) return false;
  // Lines an earlier write could not put there belong before the restore.
  if (HasPending() && !Flush(false)) return false;
  const std::string logName = GetFileName(TimebackPeriod(utc));
  const std::string folder = logName.substr(0, logName.rfind('/') + 1);
  PfMakeFolders(folder);
  const TDateTimeParts t = DecodeDateTime(utc);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, " restore %04d-%02d-%02d %02d.%02d.%02d", t.year, t.month,
                t.day, t.hour, t.minute, t.second);
  const std::string stem = TimebackPeriod(utc) + stamp;
  std::string name = stem + ".ada";
  for (int n = 2; GetFileStamp(folder + name).exists; ++n)
    name = stem + " (" + std::to_string(n) + ").ada";
  if (!SaveTextFileSafe(storeLines, folder + name, false)) return false;
  const int32_t user = CurrentUserID ? CurrentUserID() : 0;
  const std::string text = BuildCommaText(
      {std::string("a=") + kRestoreMarkKind, std::string(kRestoreBaseField) + "=" + name});
  if (!AppendToLogFile(logName, TimebackLine(utc, 0, user, text) + "\r\n", Reservation())) {
    PfUnlink(folder + name);
    return false;
  }
  baseName = folder + name;
  return true;
}

std::string TTimebackLog::LatestCopyBefore(double utc) const {
  if (Folder().empty()) return {};
  const std::string period = TimebackPeriod(utc);
  std::vector<std::string> years;
  ListSubfolders(Folder(), years);
  std::string best;
  for (const std::string& year : years) {
    if (year.size() != 4 || year > period.substr(0, 4)) continue;
    std::vector<TListedFile> files;
    ListFiles(Folder() + year + "/", year + "-??.ada", files);
    for (const TListedFile& f : files) {
      const std::string name = f.name.substr(f.name.rfind('/') + 1);
      const std::string month = name.substr(0, 7);
      if (month < period && (best.empty() || month > best.substr(best.rfind('/') + 1, 7)))
        best = f.name;
    }
  }
  return best;
}

double TTimebackLog::ChangeTime() { return NowUTC(); }

std::string TTimebackLog::CopyNeeded(double utc) {
  if (Folder().empty() || Disabled()) return {};
  std::string period = TimebackPeriod(utc);
  if (period == CopiedPeriod) return {};
  std::string name = MonthFile(utc);
  if (GetFileStamp(name).exists) {
    CopiedPeriod = period;
    return {};
  }
  return name;
}

void TTimebackLog::CopyWritten(double utc) { CopiedPeriod = TimebackPeriod(utc); }

void TTimebackLog::ChangeSaved(int32_t id, const std::string& line, double utc) {
  LogChange(id, line, utc);
}

std::string TTimebackLog::PrepareSaved(std::vector<int32_t> ids, const TRecordLineOf& lineOf,
                                       double utc) {
  prepared_ = TPrepared{};
  if (ids.empty() || Folder().empty() || Disabled() || LoadFailed()) return {};
  // Lines of an earlier failed write go first; while they cannot, record by record behind
  // them.
  if (HasPending() && !Flush(false)) return {};
  const std::string period = TimebackPeriod(utc);
  const std::string fileName = GetFileName(period);
  std::int64_t offset = 0;
  std::string lead;
  if (fileName.empty() || !LogFileEnd(fileName, offset, lead)) return {};
  const int32_t user = CurrentUserID ? CurrentUserID() : 0;
  TPrepared entry;
  if (!MeasureEntry(lead, utc, user, ids, lineOf, entry.length, entry.checksum)) return {};
  entry.fileName = fileName;
  entry.offset = offset;
  entry.lead = std::move(lead);
  entry.utc = utc;
  entry.user = user;
  entry.ids = std::move(ids);
  prepared_ = std::move(entry);
  return HeaderText(prepared_);
}

std::string TTimebackLog::HeaderText(const TPrepared& entry) {
  std::string header = TimebackPeriod(entry.utc) + "|" + std::to_string(entry.offset) + "|" +
                       std::to_string(entry.length) + "|" + HexOf(entry.checksum) + "|" +
                       DoubleToHex32(entry.utc) + "|" + std::to_string(entry.user) + "|";
  // Tens of thousands of IDs: the text gets its room at once.
  char digits[16];
  std::size_t size = header.size();
  for (int32_t id : entry.ids)
    size +=
        static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, id).ptr - digits) +
        1;
  header.reserve(size);
  for (std::size_t i = 0; i < entry.ids.size(); ++i) {
    if (i > 0) header += ';';
    header.append(digits, std::to_chars(digits, digits + sizeof digits, entry.ids[i]).ptr);
  }
  return header;
}

bool TTimebackLog::WritePrepared(const TRecordLineOf& lineOf) {
  if (prepared_.fileName.empty()) return true;
  TPrepared entry = std::move(prepared_);
  prepared_ = TPrepared{};
  // Made again from the store's lines, which the save has just written as they were
  // measured.
  const auto make = [&](const TLogPieceSink& put) {
    return ForEachEntryBlock(entry.lead, entry.utc, entry.user, entry.ids, lineOf, put);
  };
  if (CompleteLogFileAt(entry.fileName, entry.offset, entry.length, make, Reservation()))
    return true;
  // The store names the entry: the next save of any station, or the next open, writes it;
  // this station from the bytes kept here (the store's lines may carry newer changes by
  // then).
  ReportWriteFailure(entry.fileName, false);
  entry.bytes.reserve(static_cast<std::size_t>(entry.length));
  ForEachEntryBlock(entry.lead, entry.utc, entry.user, entry.ids, lineOf,
                    [&entry](std::string_view block) {
                      entry.bytes += block;
                      return true;
                    });
  unwritten_ = std::move(entry);
  return false;
}

bool TTimebackLog::SettlePrepared(const std::string& header, const TRecordLineOf& lineOf) {
  if (!unwritten_.fileName.empty() && HeaderText(unwritten_) == header) {
    if (!CompleteLogFileAt(unwritten_.fileName, unwritten_.offset, unwritten_.bytes, Reservation()))
      return false;
    unwritten_ = TPrepared{};
    return true;
  }
  TEntryHeader h;
  if (Folder().empty() || !ParseEntryHeader(header, h)) return true;
  const std::string fileName = GetFileName(h.period);
  std::string there;
  if (!ReadLogFileAt(fileName, h.offset, static_cast<std::size_t>(h.length), there)) return false;
  // The usual case: the entry is complete.
  if (static_cast<std::int64_t>(there.size()) == h.length && HexOf(Checksum(there)) == h.checksum)
    return true;
  // Rebuilt from the store's lines, which the killed save wrote: only when they still are
  // what it wrote (same length and checksum) may the entry be completed.
  std::string lead = kLogFileStart;
  if (h.offset > 0) {
    std::string last;
    if (!ReadLogFileAt(fileName, h.offset - 1, 1, last)) return false;
    if (last.size() != 1) return true;  // the file ends before the entry's place
    lead = last[0] == '\n' ? "" : last[0] == '\r' ? "\n" : "\r\n";
  }
  std::int64_t length = 0;
  std::uint64_t checksum = 0;
  if (!MeasureEntry(lead, h.utc, h.user, h.ids, lineOf, length, checksum) || length != h.length ||
      HexOf(checksum) != h.checksum)
    return true;
  // Other bytes at the entry's place are not this entry's to mend.
  if (!there.empty()) {
    const auto have = static_cast<std::int64_t>(there.size());
    std::int64_t at = 0;
    bool same = true;
    ForEachEntryBlock(lead, h.utc, h.user, h.ids, lineOf, [&](std::string_view block) {
      const auto n = static_cast<std::size_t>(
          std::min<std::int64_t>(have - at, static_cast<std::int64_t>(block.size())));
      same =
          block.compare(0, n, std::string_view(there).substr(static_cast<std::size_t>(at), n)) == 0;
      at += static_cast<std::int64_t>(block.size());
      return same && at < have;
    });
    if (!same) return true;
  }
  const auto make = [&](const TLogPieceSink& put) {
    return ForEachEntryBlock(lead, h.utc, h.user, h.ids, lineOf, put);
  };
  return CompleteLogFileAt(fileName, h.offset, h.length, make, Reservation());
}

bool ReplayMonthCopy(const TMiniDB& store, const std::string& copy, double limit, TMiniDB& past,
                     TChangeList* changes) {
  past.Registry = store.Registry;
  past.StationKey = store.StationKey;
  // A past state: never written, whatever happens to it.
  if (!past.OpenFile(copy, store.AppName)) return false;
  past.AutoSave = false;
  past.NoSave = true;
  past.ReplayChanges(true, nullptr, changes, limit);
  past.NoSave = true;
  return true;
}

int GetTimebackFile(const TMiniDB& db, std::string& name, double date) {
  name.clear();
  const auto* log = dynamic_cast<const TTimebackLog*>(db.TimebackLog);
  if (!log || log->Folder().empty()) return tbNoLog;
  std::string copy = log->MonthFile(date);
  if (!GetFileStamp(copy).exists) return tbNoCopy;
  name = std::move(copy);
  return tbOk;
}

std::string AutoLoginValue(int32_t userID, const std::string& recordText) {
  return std::to_string(userID) + ";;" + EncodeNumberedStr(userID, recordText, false);
}

std::vector<std::string> TimeTravelArgs(double date, const std::string& copyName,
                                        const std::string& dataPath,
                                        const std::string& itemsText,
                                        const std::string& loginFile) {
  std::vector<std::string> args{"window=small", "timetravel=" + DoubleToHex32(date),
                                "datafile=" + copyName, "datapath=" + dataPath};
  if (!itemsText.empty()) args.push_back("currentItems=" + itemsText);
  if (!loginFile.empty()) args.push_back(std::string(kLoginHandOverSwitch) + "=" + loginFile);
  return args;
}

bool WriteLoginHandOver(const std::string& folder, const std::string& value,
                        std::string& fileName) {
  return PfWritePrivateFile(folder.empty() ? PfTempFolder() : folder, "~login-", ".tmp", value,
                            fileName) == 0;
}

bool TakeLoginHandOver(const std::string& fileName, std::string& value) {
  value.clear();
  if (fileName.empty()) return false;
  std::string data;
  int e = PfTakePrivateFile(fileName, kMaxHandOverSize, data);
  // Read but not removed: the login is still good; the file stays private.
  if (e != 0 && data.empty()) return false;
  value = std::move(data);
  return true;
}

int StartTimeTravel(TMiniDB& db, const std::string& itemsText, double date,
                    const TTimeTravelStart& how) {
  std::string copy;
  int result = GetTimebackFile(db, copy, date);
  if (result != tbOk) return result;

  std::string loginFile;
  if (how.userID > 0 && db.HasRecord(how.userID)) {
    std::string value = AutoLoginValue(how.userID, db.GetRecordText(how.userID));
    if (!WriteLoginHandOver(how.handOverFolder, value, loginFile)) return tbNotStarted;
  }
  std::string dataPath = how.dataPath;
  if (dataPath.empty()) dataPath = MandantState().DataPath;
  if (dataPath.empty()) dataPath = db.DataPath;
  std::vector<std::string> args = TimeTravelArgs(date, copy, dataPath, itemsText, loginFile);
  bool started = how.start ? how.start(args) : StartSecondInstance(args);
  if (!started) {
    if (!loginFile.empty()) PfUnlink(loginFile);
    return tbNotStarted;
  }
  // The new instance removes it once read; should it never get that far, the file goes
  // when this program ends.
  if (!loginFile.empty()) AddTempFile(loginFile);
  return tbOk;
}
