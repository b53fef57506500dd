/*
 * Keeps per-period log files that several stations append to, along with their messages and time
 * stamps. Low-level routines open for append, check what the file already holds and complete a
 * partly written entry, always under a reservation. On any failure they cut the file back to its
 * old size and remove a file they created, so the file holds only whole CRLF-terminated lines.
 * TLogFile collects added lines into pending chunks, one per run of lines for the same file, and
 * WritePending appends them in order; a chunk that failed is marked for retry and has its
 * already-present lines dropped before the next attempt. LoadPeriod caches one period's lines and
 * reloads only when the file's stat data changes or lines are still pending.
 */
#include "data/LogFilesUnit.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unordered_map>

#include "basic/DateClock.h"
#include "basic/FileCtrl2.h"
#include "basic/Hex32Unit.h"
#include "basic/MultiLingua.h"
#include "basic/UserInteraction.h"
#include "data/AccessProtection.h"
#include "platform/PlatformFileAccess.h"
#include "platform/PlatformFiles.h"

// ---------------------------------------------------------------------------------------
// Messages

const TMLStringList* LogFilesTexts() {
  // Built once, on the first call, by the lambda; every later call returns the same table.
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("LogFilesUnit", 0);
    t->Add255Obj("Protokolldatei-Ladefehler! Beenden Sie das Programm und reparieren Sie die "
                 "Datei.",
                 lfLoadError);
    t->Add255Obj("Protokolldatei-Schreibfehler! Eintr\xE4" "ge konnten noch nicht geschrieben "
                 "werden und werden sp\xE4ter erneut geschrieben.",
                 lfWriteDelayed);
    t->Add255Obj("Protokolldatei-Schreibfehler! Eintr\xE4" "ge konnten nicht geschrieben "
                 "werden und gehen beim Beenden verloren.",
                 lfWriteLost);
    t->Add255Obj("Protokolldatei-Schreibfehler! Eintr\xE4" "ge konnten nicht geschrieben "
                 "werden. Die Datenbank bewahrt sie auf; sie werden beim n\xE4" "chsten "
                 "\xD6" "ffnen der Daten geschrieben.",
                 lfWriteKept);
    return t;
  }();
  return table;
}

// Looks the message up by its number constant in the table above.
std::string LogFilesText(int number) { return GetMLText(LogFilesTexts(), number); }

// ---------------------------------------------------------------------------------------
// Time stamps

std::string LogTimeStampOf(double localDateTime) {
  TDateTimeParts p = DecodeDateTime(localDateTime);
  char buf[48];
  // Date and time are joined by the byte 0xA0, not a plain space; the 48-byte buffer leaves room
  // for fields wider than their minimum widths.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d\xA0%02d:%02d:%02d", p.year, p.month, p.day,
                p.hour, p.minute, p.second);
  return buf;
}

std::string LogTimeStamp() { return LogTimeStampOf(NowLocal()); }

// The UTC time is turned into text by DoubleToHex32, not broken into date parts.
std::string UtcTimeStamp() { return DoubleToHex32(NowUTC()); }

// ---------------------------------------------------------------------------------------
// Appending

namespace {

// Only '/' is looked for: "a/b/c.log" gives "a/b", and a bare name gives an empty folder.
std::string FolderOf(const std::string& fileName) {
  std::string::size_type slash = fileName.rfind('/');
  return slash == std::string::npos ? std::string() : fileName.substr(0, slash);
}

// Opens the file for appending, creating it (and its folder) when missing. `created` tells
// that the file is new.
int OpenForAppend(const std::string& fileName, int& fd, bool& created) {
  created = false;
  int e = PfOpenAppend(fileName, fd);
  // Any error other than a missing file is handed back as it is.
  if (e != ENOENT) return e;
  std::string folder = FolderOf(fileName);
  if (!folder.empty()) PfMakeFolders(folder);
  int wfd = -1;
  // EEXIST means the file appeared between the two calls, so it is opened as found and not counted
  // as created here.
  e = PfCreateNew(fileName, 0666, wfd);
  if (e == 0) {
    PfClose(wfd);
    created = true;
  } else if (e != EEXIST) {
    return e;
  }
  return PfOpenAppend(fileName, fd);
}

// Appends under a reservation the caller holds.
bool AppendHeld(const std::string& fileName, const std::string& text) {
  int fd = -1;
  bool created = false;
  if (OpenForAppend(fileName, fd, created) != 0) return false;
  std::int64_t size = 0;
  bool ok = PfFstatSize(fd, size) == 0;
  std::string data;
  if (ok && size == 0) {
    data = kLogFileStart;  // new, or left empty by an earlier failed first write
  } else if (ok) {
    char last = 0;
    std::size_t got = 0;
    // The last byte chooses the separator: after '\r' only "\n" completes the CRLF, after anything
    // but '\n' a full "\r\n" comes first, and after '\n' nothing is added.
    ok = PfReadAt(fd, &last, 1, size - 1, got) == 0 && got == 1;
    if (last == '\r') data = "\n";
    else if (last != '\n') data = "\r\n";
  }
  if (ok) {
    data += text;
    ok = PfWriteAll(fd, data.data(), data.size()) == 0 && PfFsync(fd) == 0;
    // A torn line would garble the file for every station: take back what got written.
    if (!ok) PfTruncate(fd, size);
  }
  PfClose(fd);
  // The folder is synced so that a new file's directory entry lasts as well as its contents.
  if (ok && created) PfFsyncFolder(FolderOf(fileName).empty() ? "." : FolderOf(fileName));
  // A file this call created and could not fill is removed, so no empty file is left behind.
  if (!ok && created) PfUnlink(fileName);
  return ok;
}

// Reads up to `count` bytes at `offset` of an open file. Room is made only for what the
// file holds there: a save's entry of megabytes is looked for at the very end of the log,
// where there is nothing to read.
bool ReadAt(int fd, std::int64_t offset, std::size_t count, std::string& bytes) {
  std::int64_t size = 0;
  // Clamps the count to what lies past the offset: size 100, offset 90 and count 1000000 give 10.
  // If the size cannot be read, the count stays as asked.
  if (PfFstatSize(fd, size) == 0)
    count = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(count), std::max<std::int64_t>(size - offset, 0)));
  bytes.resize(count);
  std::size_t done = 0;
  while (done < count) {
    std::size_t got = 0;
    if (PfReadAt(fd, bytes.data() + done, count - done, offset + static_cast<std::int64_t>(done),
                 got) != 0)
      return false;
    // A read of zero bytes is the end of the file; a short result still counts as success.
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return true;
}

}  // namespace

bool FindMissingLogLines(const std::string& fileName, const std::vector<std::string_view>& lines,
                         std::vector<bool>& missing) {
  // Every line starts as missing, so a missing file or an empty list leaves the right answer.
  missing.assign(lines.size(), true);
  if (lines.empty()) return true;
  // The usual case: the lines were appended last, so the end of the file holds them.
  std::int64_t tail = 256 * 1024;
  // The tail reads 256 KiB plus twice each line with its CRLF: two lines of 10 bytes give 262144 +
  // 48 = 262192 bytes.
  for (std::string_view l : lines) tail += 2 * static_cast<std::int64_t>(l.size() + 2);
  std::unordered_map<std::string_view, std::vector<std::size_t>> sought;
  sought.reserve(lines.size());
  // Equal lines share one key with all their indexes, so one copy in the file clears every one of
  // them.
  for (std::size_t i = 0; i < lines.size(); ++i) sought[lines[i]].push_back(i);
  for (int round = 0; round < 2; ++round) {
    int fd = -1;
    // A missing file answers true with all lines missing; any other open error answers false.
    if (const int e = PfOpenRead(fileName, fd); e != 0) return e == ENOENT;
    std::int64_t size = 0;
    std::string text;
    bool ok = PfFstatSize(fd, size) == 0;
    // Round 0 reads only the tail when the file is larger; round 1 reads the whole file from its
    // start.
    const std::int64_t from = round == 0 && size > tail ? size - tail : 0;
    ok = ok && ReadAt(fd, from, static_cast<std::size_t>(size - from), text);
    PfClose(fd);
    if (!ok) return false;
    // The tail may start inside a line: that part never counts as a whole line, nor does
    // a last line without its end.
    std::size_t at = 0;
    if (from > 0) {
      const std::size_t first = text.find('\n');
      at = first == std::string::npos ? text.size() : first + 1;
    }
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      if (end == std::string::npos) break;
      // Only lines ending in CRLF can match, and they are compared without the CR; a line ending
      // in a bare '\n' never matches.
      if (end > at && text[end - 1] == '\r') {
        const auto it = sought.find(std::string_view(text.data() + at, end - 1 - at));
        if (it != sought.end())
          for (std::size_t i : it->second) missing[i] = false;
      }
      at = end + 1;
    }
    // Stops after reading from the start or once nothing is missing; otherwise round 1 searches
    // the whole file.
    if (from == 0 || std::find(missing.begin(), missing.end(), true) == missing.end()) break;
  }
  return true;
}

// Tells the file's size and what an append must write first, by the same rule as AppendHeld:
// kLogFileStart for an empty file, "" after '\n', "\n" after '\r' and "\r\n" otherwise.
bool LogFileEnd(const std::string& fileName, std::int64_t& size, std::string& lead) {
  size = 0;
  lead = kLogFileStart;
  int fd = -1;
  // A missing file gives true, size 0 and the kLogFileStart lead.
  if (const int e = PfOpenRead(fileName, fd); e != 0) return e == ENOENT;
  bool ok = PfFstatSize(fd, size) == 0;
  if (ok && size > 0) {
    std::string last;
    ok = ReadAt(fd, size - 1, 1, last) && last.size() == 1;
    // When the last byte cannot be read, the lead is left empty and false is returned.
    lead = !ok || last[0] == '\n' ? "" : last[0] == '\r' ? "\n" : "\r\n";
  }
  PfClose(fd);
  return ok;
}

bool ReadLogFileAt(const std::string& fileName, std::int64_t offset, std::size_t count,
                   std::string& bytes) {
  bytes.clear();
  int fd = -1;
  // A missing file gives true with no bytes.
  if (const int e = PfOpenRead(fileName, fd); e != 0) return e == ENOENT;
  const bool ok = ReadAt(fd, offset, count, bytes);
  PfClose(fd);
  return ok;
}

// Makes the bytes from offset to offset + length equal the entry that `entry` hands out piece by
// piece, comparing what the file already holds there and appending only the rest.
bool CompleteLogFileAt(const std::string& fileName, std::int64_t offset, std::int64_t length,
                       const std::function<bool(const TLogPieceSink&)>& entry,
                       TAccessProtection& reservation) {
  if (fileName.empty() || offset < 0 || length < 0) return false;
  TReservation held(reservation);
  if (!held.Held()) return false;
  int fd = -1;
  bool created = false;
  // Only an entry at offset 0 may create the file; later offsets need an existing one.
  if (offset == 0) {
    if (OpenForAppend(fileName, fd, created) != 0) return false;
  } else if (PfOpenAppend(fileName, fd) != 0) {
    return false;
  }
  std::int64_t size = 0;
  std::string there;
  // The file must already reach the offset; a shorter file is refused before anything is written.
  bool ok = PfFstatSize(fd, size) == 0 && size >= offset &&
            ReadAt(fd, offset, static_cast<std::size_t>(length), there);
  const auto have = static_cast<std::int64_t>(there.size());
  // Whatever stands behind a complete entry was appended later: the entry is there.
  if (ok && have < length) ok = size == offset + have;
  if (ok) {
    // The bytes there must be the entry's start (they come first, so nothing is written
    // before they are compared); the rest is appended behind them.
    std::int64_t made = 0;
    bool wrote = false;
    ok = entry([&](std::string_view piece) {
           const std::int64_t at = made;
           made += static_cast<std::int64_t>(piece.size());
           // An entry longer than the promised length is refused before its excess is written.
           if (made > length) return false;
           std::size_t same = 0;
           if (at < have) {
             // Only the part of a piece that overlaps bytes already there is compared; the part
             // past the file's end is written.
             same = static_cast<std::size_t>(std::min<std::int64_t>(have - at, piece.size()));
             if (piece.compare(0, same, std::string_view(there).substr(at, same)) != 0)
               return false;
           }
           if (same == piece.size()) return true;
           wrote = true;
           return PfWriteAll(fd, piece.data() + same, piece.size() - same) == 0;
         }) &&
         made == length;
    if (ok && wrote) ok = PfFsync(fd) == 0;
    // The file is cut back only when this call wrote something; a mismatch found while comparing
    // writes nothing.
    if (!ok && wrote) PfTruncate(fd, size);
  }
  PfClose(fd);
  if (ok && created) PfFsyncFolder(FolderOf(fileName).empty() ? "." : FolderOf(fileName));
  if (!ok && created) PfUnlink(fileName);
  return ok;
}

bool CompleteLogFileAt(const std::string& fileName, std::int64_t offset, const std::string& bytes,
                       TAccessProtection& reservation) {
  // The whole byte string goes to the sink as a single piece.
  return CompleteLogFileAt(
      fileName, offset, static_cast<std::int64_t>(bytes.size()),
      [&bytes](const TLogPieceSink& put) { return put(bytes); }, reservation);
}

bool AppendToLogFile(const std::string& fileName, const std::string& text,
                     TAccessProtection& reservation) {
  if (fileName.empty()) return false;
  // An empty text succeeds without taking the reservation or touching the file.
  if (text.empty()) return true;
  TReservation held(reservation);
  if (!held.Held()) return false;
  return AppendHeld(fileName, text);
}

bool AppendToLogFile(const std::string& fileName, const std::string& text) {
  // Uses the default reservation of the global registry.
  return AppendToLogFile(fileName, text, AccessProtections().Default());
}

TLogFileTime GetLogFileTime(const std::string& fileName) {
  TLogFileTime t;
  TPfInfo info;
  // An empty name, a failed stat or something that is not a plain file all give the default value,
  // whose `exists` is false.
  if (fileName.empty() || PfStat(fileName, info) != 0 || info.kind != TPfKind::File) return t;
  t.exists = true;
  t.mtimeNs = info.mtimeNs;
  t.size = info.size;
  t.inode = info.inode;
  return t;
}

// ---------------------------------------------------------------------------------------
// TLogFile

TLogFile::TLogFile(TAccessProtectionRegistry* registry) : registry_(registry) {}

TLogFile::~TLogFile() {
  // Writes as a final flush, so a failure is reported as lines that are lost.
  if (!pending_.empty()) Flush(true);
}

TAccessProtection& TLogFile::Reservation() const {
  // Uses the registry given to the constructor, or the global one when none was given.
  return (registry_ != nullptr ? *registry_ : AccessProtections()).Default();
}

void TLogFile::Init(const std::string& folder, const std::string& prefix, bool yearFolders,
                    const std::string& ext) {
  // Pending lines are written for their own file names before the folder, prefix or extension
  // change.
  Flush(true);
  folder_ = folder;
  AddBackslash(folder_);
  prefix_ = prefix;
  ext_ = ext;
  yearFolders_ = yearFolders;
  lines_.clear();
  loadedPeriod_.clear();
  loadedFile_.clear();
  fileTime_ = TLogFileTime{};
  loadFailed_ = false;
  disabled_ = false;
}

std::string TLogFile::GetFileName(const std::string& period) const {
  // Without a folder there is no name, and Add and LoadPeriod treat the empty name as failure.
  if (folder_.empty()) return std::string();
  std::string name = folder_;
  // With year folders, the first four characters of the period become a subfolder: folder "logs/",
  // prefix "P", period "ABCD12" and ext ".log" give "logs/ABCD/PABCD12.log".
  if (yearFolders_) name += period.substr(0, 4) + "/";
  return name + prefix_ + period + ext_;
}

void TLogFile::SetDisabled(bool on) {
  disabled_ = on;
  // Disabling drops all pending lines without writing them.
  if (on) pending_.clear();
}

std::string TLogFile::PendingPeriod() const {
  return pending_.empty() ? std::string() : pending_.front().period;
}

std::string TLogFile::PendingText() const {
  std::string text;
  for (const TPendingChunk& c : pending_) text += c.text;
  return text;
}

std::size_t TLogFile::PendingChars() const {
  std::size_t n = 0;
  for (const TPendingChunk& c : pending_) n += c.text.size();
  return n;
}

// Splits each chunk at CRLF into (period, line) pairs and skips empty pieces.
std::vector<std::pair<std::string, std::string>> TLogFile::PendingLines() const {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const TPendingChunk& c : pending_) {
    std::size_t at = 0;
    while (at < c.text.size()) {
      std::size_t end = c.text.find("\r\n", at);
      if (end == std::string::npos) end = c.text.size();
      if (end > at) lines.emplace_back(c.period, c.text.substr(at, end - at));
      at = end + 2;
    }
  }
  return lines;
}

bool TLogFile::Add(const std::string& period, const std::string& line) {
  if (disabled_ || line.empty() || period.empty()) return false;
  std::string fileName = GetFileName(period);
  if (fileName.empty()) return false;

  std::string clean = line;
  for (char& ch : clean)
    if (ch == '\r' || ch == '\n') ch = ' ';  // would split the entry into two broken lines
  // The cached lines follow new entries only for the loaded period, and not after a failed load.
  if (period == loadedPeriod_ && !loadFailed_) lines_.push_back(clean);

  // A buffered log writes what it holds of another file before it starts on this one.
  if (buffered_ && !pending_.empty() && pending_.back().fileName != fileName)
    WritePending(false);
  // A new chunk starts whenever the file name differs from the last chunk's, so the chunks stay in
  // the order the lines were added.
  if (pending_.empty() || pending_.back().fileName != fileName)
    pending_.push_back(TPendingChunk{period, fileName, std::string()});
  pending_.back().text += clean;
  pending_.back().text += "\r\n";

  // An unbuffered log writes at once, a buffered one only past kLogBufferLimit; a failed write
  // still returns true because the lines stay pending.
  if (!buffered_ || PendingChars() > kLogBufferLimit) WritePending(false);
  return true;
}

bool TLogFile::Waits(const std::string& period, const std::string& line) const {
  const std::string entry = line + "\r\n";
  for (const TPendingChunk& chunk : pending_) {
    if (chunk.period != period) continue;
    for (std::size_t at = chunk.text.find(entry); at != std::string::npos;
         at = chunk.text.find(entry, at + 1))
      if (at == 0 || chunk.text[at - 1] == '\n') return true;
  }
  return false;
}

// Drops from a retried chunk every line that FindMissingLogLines finds already in the file, so a
// retry does not repeat lines. If the search fails, the chunk is kept whole.
void TLogFile::LeaveOutWritten(TPendingChunk& chunk) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < chunk.text.size()) {
    std::size_t end = chunk.text.find("\r\n", at);
    if (end == std::string::npos) end = chunk.text.size();
    lines.emplace_back(chunk.text.data() + at, end - at);
    at = end + 2;
  }
  std::vector<bool> missing;
  if (!FindMissingLogLines(chunk.fileName, lines, missing)) return;
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (missing[i]) {
      text += lines[i];
      text += "\r\n";
    }
  chunk.text = std::move(text);
}

bool TLogFile::Flush(bool final) {
  if (disabled_) {
    // Lines held while disabled are dropped, and this counts as success.
    pending_.clear();
    return true;
  }
  return WritePending(final);
}

bool TLogFile::WritePending(bool final) {
  if (pending_.empty()) return true;
  std::string failedFile;
  {
    TReservation held(Reservation());
    // A refused reservation counts as a failure of the first chunk, but that chunk is not marked
    // for retry because nothing was written.
    if (!held.Held()) {
      failedFile = pending_.front().fileName;
    } else {
      while (!pending_.empty()) {
        TPendingChunk& chunk = pending_.front();
        if (chunk.retry) LeaveOutWritten(chunk);
        if (!chunk.text.empty() && !AppendHeld(chunk.fileName, chunk.text)) {
          chunk.retry = true;
          failedFile = chunk.fileName;
          // Writing stops at the first failed chunk, so it and all later chunks stay pending in
          // order.
          break;
        }
        pending_.erase(pending_.begin());
      }
    }
  }
  // Told only after the reservation is back, so other stations are not held up by a dialog.
  if (!failedFile.empty()) {
    ReportWriteFailure(failedFile, final);
    return false;
  }
  // A success resets the flag, so the next failure is reported again.
  failureReported_ = false;
  return true;
}

void TLogFile::ReportWriteFailure(const std::string& fileName, bool final) {
  // A final failure always shows the lost-lines message. Otherwise the delayed message is shown
  // only once until a write succeeds.
  if (final) {
    UI().ShowMessage(TMsgKind::Error, LogFilesText(lfWriteLost) + "\r" + fileName);
    failureReported_ = true;
  } else if (!failureReported_) {
    UI().ShowMessage(TMsgKind::Error, LogFilesText(lfWriteDelayed) + "\r" + fileName);
    failureReported_ = true;
  }
}

bool TLogFile::LoadPeriod(const std::string& period) {
  std::string fileName = GetFileName(period);
  if (fileName.empty() || period.empty()) {
    lines_.clear();
    loadedPeriod_.clear();
    loadedFile_.clear();
    return false;
  }
  // The cache holds only if the same period and file are loaded without failure, the stat data are
  // unchanged and no lines are pending.
  if (!loadFailed_ && period == loadedPeriod_ && fileName == loadedFile_ &&
      GetLogFileTime(fileName) == fileTime_ && pending_.empty())
    return true;

  // Reading never harms the file, so a refused reservation only means that waiting lines
  // are not written first and a line being appended right now may be missed.
  TReservation held(Reservation());
  if (held.Held()) WritePending(false);
  TLogFileTime time = GetLogFileTime(fileName);
  std::vector<std::string> lines;
  int rc = LoadTextFile(fileName, lines);
  // The reservation is released before any message is shown.
  held.Release();

  if (rc == ltfRead) {
    lines_ = std::move(lines);
    loadedPeriod_ = period;
    loadedFile_ = fileName;
    fileTime_ = time;
    loadFailed_ = false;
    return true;
  }
  lines_.clear();
  fileTime_ = TLogFileTime{};
  // A missing file loads as empty but marks no period as loaded, so Add keeps no cached lines for
  // it and the next call reads the file again.
  if (rc == ltfMissing) {
    loadedPeriod_.clear();
    loadedFile_.clear();
    loadFailed_ = false;
    return true;
  }
  loadedPeriod_ = period;
  loadedFile_ = fileName;
  // With loadFailed_ set, Add stops caching lines and the next call retries the load instead of
  // using the cache.
  loadFailed_ = true;
  UI().ShowMessage(TMsgKind::Error, LogFilesText(lfLoadError) + "\r" + fileName);
  return false;
}
