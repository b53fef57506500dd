/*
 * Keeps the yearly history files through the one TLogFile inside THistory. Each event method
 * builds a list of "key=value" items, and EventLine adds the local stamp "d" and the "utc" value,
 * drops empty items, and picks the file by the year in "d". The finished line is either added to
 * the log or returned to a caller that writes it itself. Search, GetLine, CollectNames and CopyTo
 * walk Years() and load each year through the log. Object texts ("c=…;i=…;n=…") tie lines to
 * records, and a line reference packs a year and a line index into one int32.
 */
#include "data/HistoryUnit.h"

#include <cerrno>

#include "basic/BasicsUnit.h"
#include "basic/Cp1252.h"
#include "basic/DateClock.h"
#include "basic/FileCtrl2.h"
#include "basic/Hex32Unit.h"
#include "basic/MultiLingua.h"
#include "basic/ValueString.h"
#include "data/AccessProtection.h"
#include "platform/PlatformFileAccess.h"
#include "platform/PlatformFiles.h"

const TMLStringList* HistoryTexts() {
  // Built once, on the first call. Entry 0 names the group and text 1 is the load-error message.
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("HistoryUnit", 0);
    t->Add255Obj("Protokolldatei-Ladefehler! Beenden Sie das Programm und reparieren Sie die "
                 "Datei.",
                 1);
    return t;
  }();
  return table;
}

std::string HistoryText(int number) { return GetMLText(HistoryTexts(), number); }

std::string HistoryPrefixFor(const std::string& clientName) {
  // With a client name "Nord" the prefix is "Log-Nord "; the cut to 35 characters applies before
  // the trailing space.
  if (clientName.empty()) return "Log";
  return CopyLeft("Log-" + clientName, 35) + " ";
}

// ---------------------------------------------------------------------------------------
// Object texts and references

std::string HistoryObjectText(int cls, std::int32_t id, const std::string& name) {
  std::string plain = name;
  // The parser splits fields on ";" up to "n=", so a ";" in the name would cut it. With cls 4, id
  // 17 and name "A;B" the result is "c=4;i=17;n=" + ScrambleStr("A,B").
  for (char& ch : plain)
    if (ch == ';') ch = ',';
  return "c=" + std::to_string(cls) + ";i=" + std::to_string(id) + ";n=" + ScrambleStr(plain);
}

bool HistoryParseObjectText(const std::string& text, std::int32_t& id, int& cls,
                            std::string& name) {
  id = 0;
  cls = 0;
  name.clear();
  bool any = false;
  std::string rest = text;
  // Fields before "n=" are split off one by one, and keys other than "c" and "i" are skipped. Any
  // order of "c" and "i" is accepted.
  while (!rest.empty()) {
    if (rest.compare(0, 2, "n=") == 0) {
      // The name runs to the end: it never holds ";" but may hold "=".
      name = CopyLeft(UnscrambleStr(rest.substr(2)), 127);
      any = true;
      break;
    }
    std::string field = FetchSemicolonField(rest);
    if (field.compare(0, 2, "c=") == 0) {
      cls = StrToIntZero(field.substr(2));
      any = true;
    } else if (field.compare(0, 2, "i=") == 0) {
      id = StrToIntZero(field.substr(2));
      any = true;
    }
  }
  return any;
}

std::int32_t HistoryLineRef(int year, std::size_t index) {
  // A year of 1..4095 keeps the value below 2^31. For example, year 2024 and index 5 give (2024 <<
  // 19) | 5 = 1061158917.
  if (index > kHistoryMaxLineIndex || year <= 0 || year >= 4096) return 0;
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(year) << kHistoryLineBits) |
                                   static_cast<std::uint32_t>(index));
}

namespace {

// Upper-case hex of the value taken as unsigned: 255 gives "FF" and 0 gives "0". CollectNames
// reads it back with a "$" prefix.
std::string HexUpper(std::int32_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::uint32_t v = static_cast<std::uint32_t>(value);
  std::string text;
  do {
    text.insert(text.begin(), kDigits[v & 15]);
    v >>= 4;
  } while (v != 0);
  return text;
}

// The value of the first item named `key` in parsed comma-text items; empty when none.
std::string ItemValue(const std::vector<std::string>& items, const std::string& key) {
  for (const std::string& item : items)
    if (item.size() > key.size() && item[key.size()] == '=' && item.compare(0, key.size(), key) == 0)
      return item.substr(key.size() + 1);
  return std::string();
}

// Whether some item's value is an object text that starts with `head` ("c=4;" or
// "c=4;i=17;"). The plain substring test comes first because most lines fail it; the item
// test keeps a remark that merely contains such text from counting.
bool LineNamesObject(const std::string& line, const std::string& needle,
                     const std::string& head, std::vector<std::string>& items) {
  // A quick test for lines that cannot hold the object at all. `items` is reused by the caller to
  // spare allocations.
  if (line.find(needle) == std::string::npos) return false;
  ParseCommaText(line, items);
  for (const std::string& item : items) {
    std::string::size_type eq = item.find('=');
    // The head ends in ";", so "c=4;" does not match "c=40;" and "i=17;" does not match "i=170;".
    if (eq != std::string::npos && item.compare(eq + 1, head.size(), head) == 0) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// THistory

THistory::THistory(TAccessProtectionRegistry* registry) : log_(registry) { ResetLog(); }

// Reads folder_ and prefix_, so the setters store their value before calling it. The constructor
// calls it with an empty folder and the prefix "Log".
void THistory::ResetLog() { log_.Init(folder_, prefix_, false, kHistoryExt); }

void THistory::SetFolder(const std::string& folder) {
  folder_ = folder;
  AddBackslash(folder_);
  ResetLog();
}

void THistory::SetPrefix(const std::string& prefix) {
  prefix_ = prefix;
  ResetLog();
}

std::string THistory::ObjectTextOf(std::int32_t id) const {
  int cls = 0;
  std::string name;
  // Empty for ID 0, when no lookup is installed, or when the lookup does not find the record.
  if (id == 0 || !lookup_ || !lookup_(id, cls, name)) return std::string();
  return HistoryObjectText(cls, id, name);
}

int THistory::CurrentYear() const { return DecodeDateTime(NowLocal()).year; }

// `items` must not be empty and must start with the kind, because "d" goes in right after the
// first item.
THistoryLine THistory::EventLine(std::vector<std::string> items, double utc) const {
  std::string d = LogTimeStampOf(UtcToLocal(utc));
  // "d" and "u" have fixed places: after the kind, and after "o" (or "oldName").
  items.insert(items.begin() + 1, "d=" + d);
  std::vector<std::string> line;
  for (std::string& item : items) {
    std::string::size_type eq = item.find('=');
    // With no user logged in, "u=" is dropped here, and so is an empty "stock=" or "r=".
    if (eq == std::string::npos || eq + 1 == item.size()) continue;  // empty values go
    line.push_back(std::move(item));
  }
  line.push_back("utc=" + DoubleToHex32(utc));
  // The year is the first four characters of the local stamp, so the file follows the local date,
  // not the UTC one.
  return {d.substr(0, 4), BuildCommaText(line)};
}

bool THistory::AddEvent(std::vector<std::string> items, double utc) {
  const THistoryLine l = EventLine(std::move(items), utc);
  return log_.Add(l.year, l.line);
}

THistoryLine THistory::NewLine(int cls, std::int32_t id, const std::string& name,
                               const std::string& stock) const {
  // The single NowUTC reading gives both "d" and "utc" of the line.
  return EventLine(
      {"a=New", "o=" + HistoryObjectText(cls, id, name), "u=" + userText_, "stock=" + stock},
      NowUTC());
}

THistoryLine THistory::DelLine(int cls, std::int32_t id, const std::string& name) const {
  return EventLine({"a=Del", "o=" + HistoryObjectText(cls, id, name), "u=" + userText_}, NowUTC());
}

THistoryLine THistory::RenLine(int cls, std::int32_t id, const std::string& newName,
                               const std::string& oldName) const {
  return EventLine(
      {"a=Ren", "o=" + HistoryObjectText(cls, id, newName), "oldName=" + oldName, "u=" + userText_},
      NowUTC());
}

THistoryLine THistory::TotalLine(int cls, std::int32_t id, const std::string& name,
                                 const std::string& count, const std::string& stock) const {
  return EventLine({"a=Total", "o=" + HistoryObjectText(cls, id, name), "u=" + userText_,
                    "cnt=" + count, "stock=" + stock},
                   NowUTC());
}

THistoryLine THistory::InvLine(int cls, std::int32_t id, const std::string& name,
                               const std::string& stock, const std::string& remark) const {
  return EventLine({"a=Inv", "o=" + HistoryObjectText(cls, id, name), "u=" + userText_,
                    "stock=" + stock, "r=" + remark},
                   NowUTC());
}

bool THistory::New(int cls, std::int32_t id, const std::string& name,
                   const std::string& stock) {
  const THistoryLine l = NewLine(cls, id, name, stock);
  return log_.Add(l.year, l.line);
}

bool THistory::Del(int cls, std::int32_t id, const std::string& name) {
  const THistoryLine l = DelLine(cls, id, name);
  return log_.Add(l.year, l.line);
}

bool THistory::Total(int cls, std::int32_t id, const std::string& name,
                     const std::string& count, const std::string& stock) {
  const THistoryLine l = TotalLine(cls, id, name, count, stock);
  return log_.Add(l.year, l.line);
}

bool THistory::Inv(int cls, std::int32_t id, const std::string& name,
                   const std::string& stock, const std::string& remark) {
  const THistoryLine l = InvLine(cls, id, name, stock, remark);
  return log_.Add(l.year, l.line);
}

bool THistory::Ren(int cls, std::int32_t id, const std::string& newName,
                   const std::string& oldName) {
  const THistoryLine l = RenLine(cls, id, newName, oldName);
  return log_.Add(l.year, l.line);
}

bool THistory::Login(std::int32_t userId, const std::string& userName) {
  // The user's object text is written with class 1.
  return AddEvent({"a=Login", "o=" + HistoryObjectText(1, userId, userName), "u=" + userText_},
                  NowUTC());
}

std::vector<int> THistory::Years() const {
  int current = CurrentYear();
  std::vector<int> years;
  // In 2024 the files of 2009..2023 are tested, and 2024 is added whether or not its file exists.
  for (int year = current - kHistoryYearsBack; year < current; ++year)
    if (GetFileSize64(FileNameOf(year)) >= 0) years.push_back(year);
  years.push_back(current);
  return years;
}

void THistory::Search(int cls, std::int32_t id, TQStringList& list) {
  // For cls 4 and id 17 the head is "c=4;i=17;" and the needle is "=c=4;i=17;".
  std::string head = "c=" + std::to_string(cls) + ";";
  if (id != 0) head += "i=" + std::to_string(id) + ";";
  const std::string needle = "=" + head;
  std::vector<std::string> items;
  for (int year : Years()) {
    // A year whose file fails to load contributes no lines.
    if (!log_.LoadPeriod(std::to_string(year))) continue;
    const std::vector<std::string>& lines = log_.Lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (LineNamesObject(lines[i], needle, head, items))
        list.AddObject(lines[i], HistoryLineRef(year, i));
  }
}

bool THistory::GetLine(std::int32_t ref, std::string& line) {
  line.clear();
  std::uint32_t value = static_cast<std::uint32_t>(ref);
  // The reference is decoded as in HistoryLineRef: 1061158917 gives year 2024 and index 5.
  std::uint32_t year = value >> kHistoryLineBits;
  std::size_t index = value & kHistoryMaxLineIndex;
  if (ref == 0 || year < 1900) return false;
  if (!log_.LoadPeriod(std::to_string(year))) return false;
  // The index is checked against the loaded year, so a reference to a line not in that file gives
  // false.
  if (index >= log_.Lines().size()) return false;
  line = log_.Lines()[index];
  return true;
}

void THistory::CollectNames(int cls, const std::string& filter, TQStringList& list) {
  // The keys are tried in this order, and only the first one naming a matching object counts (see
  // the break), so each line adds at most one name.
  static const char* const kKeys[] = {"o", "src", "dest", "u", "u2"};
  const std::string wanted = AnsiUpperCase(filter);
  TQStringList found;
  found.SetSorted(true);
  // An identical name with an identical ID is kept once. The same name under different IDs stays
  // as separate entries.
  found.SetDuplicates(dupIgnore);
  std::vector<std::string> items;
  for (int year : Years()) {
    if (!log_.LoadPeriod(std::to_string(year))) continue;
    for (const std::string& line : log_.Lines()) {
      ParseCommaText(line, items);
      for (const char* key : kKeys) {
        std::string text = ItemValue(items, key);
        if (text.empty()) continue;
        std::int32_t oid = 0;
        int ocls = 0;
        std::string name;
        if (!HistoryParseObjectText(text, oid, ocls, name) || ocls != cls) continue;
        if (!wanted.empty() && AnsiUpperCase(name).find(wanted) == std::string::npos)
          continue;
        // The \x01 keeps name and hex ID apart inside one sortable text.
        found.Add(name + '\x01' + HexUpper(oid));
        break;
      }
    }
  }
  // The entries become name + ID; the order stays that of the combined texts.
  bool sorted = list.Sorted();
  // Unsorted while filling, so each Add keeps `found`'s order. The caller's sort flag is restored
  // afterwards.
  list.SetSorted(false);
  list.Clear();
  for (int i = 0; i < found.Count(); ++i) {
    const std::string& entry = found[i];
    // The last \x01 is used, so the ID part is the text after it.
    std::string::size_type sep = entry.rfind('\x01');
    std::int32_t oid = StrToIntZero("$" + entry.substr(sep + 1));
    // For ID 0 the whole combined text, separator included, goes into the list.
    if (oid == 0) list.Add(entry);  // no record behind it ("NoName"): kept as it stands
    else list.AddObject(entry.substr(0, sep), oid);
  }
  list.SetSorted(sorted);
}

bool THistory::CopyTo(const std::string& folder) {
  std::string target = folder;
  AddBackslash(target);
  // An empty folder stays empty after AddBackslash and gives false.
  if (target.empty()) return false;
  PfMakeFolders(target);
  // The reservation is held for the whole copy loop and released when `held` goes out of scope.
  TReservation held(log_.Reservation());
  if (!held.Held()) return false;
  // Waiting lines are written first, so the copies hold them.
  log_.Flush(false);
  bool ok = true;
  for (int year : Years()) {
    std::string source = FileNameOf(year);
    std::int64_t size = GetFileSize64(source);
    if (size < 0) continue;
    // A path without '/' gives npos + 1 = 0, so the whole path becomes the name.
    std::string dest = target + source.substr(source.rfind('/') + 1);
    if (GetFileSize64(dest) == size) continue;
    // A failed copy only clears `ok`; the remaining years are still copied.
    if (!CopyFileReplacing(source, dest)) ok = false;
  }
  return ok;
}

// ---------------------------------------------------------------------------------------
// The program's history

namespace {

// The history set by SetHistory or THistoryScope. Null while none is installed, as
// InstalledHistory reports.
THistory* gInstalled = nullptr;


}  // namespace

THistory* InstalledHistory() { return gInstalled; }
void SetHistory(THistory* history) { gInstalled = history; }

// The previous pointer is restored in the destructor, so nested scopes unwind in reverse order. A
// SetHistory made inside a scope is overwritten when the scope ends.
THistoryScope::THistoryScope(THistory& history) : previous_(gInstalled) {
  gInstalled = &history;
}
THistoryScope::~THistoryScope() { gInstalled = previous_; }

// These entry points forward to History() at each call, so they reach whichever history is in
// force at that moment.
void HistorySetFolder(const std::string& folder) { History().SetFolder(folder); }
void HistorySetPrefix(const std::string& prefix) { History().SetPrefix(prefix); }
void HistoryEnable(bool on) { History().Enable(on); }
void HistorySetBuffered(bool on) { History().SetBuffered(on); }
bool HistoryAdd(const std::string& year, const std::string& line) {
  return History().Add(year, line);
}
bool HistoryFlush() { return History().Flush(); }
bool HistoryNew(int cls, std::int32_t id, const std::string& name, const std::string& stock) {
  return History().New(cls, id, name, stock);
}
bool HistoryDel(int cls, std::int32_t id, const std::string& name) {
  return History().Del(cls, id, name);
}
bool HistoryTotal(int cls, std::int32_t id, const std::string& name, const std::string& count,
                  const std::string& stock) {
  return History().Total(cls, id, name, count, stock);
}
bool HistoryInv(int cls, std::int32_t id, const std::string& name, const std::string& stock,
                const std::string& remark) {
  return History().Inv(cls, id, name, stock, remark);
}
bool HistoryRen(int cls, std::int32_t id, const std::string& newName,
                const std::string& oldName) {
  return History().Ren(cls, id, newName, oldName);
}
bool HistoryLogin(std::int32_t userId, const std::string& userName) {
  return History().Login(userId, userName);
}
std::string HistoryObjectTextOf(std::int32_t id) { return History().ObjectTextOf(id); }
std::vector<int> HistoryYears() { return History().Years(); }
void HistorySearch(int cls, std::int32_t id, TQStringList& list) {
  History().Search(cls, id, list);
}
bool HistoryGetLine(std::int32_t ref, std::string& line) { return History().GetLine(ref, line); }
void HistoryCollectNames(int cls, const std::string& filter, TQStringList& list) {
  History().CollectNames(cls, filter, list);
}
bool HistoryCopyTo(const std::string& folder) { return History().CopyTo(folder); }
