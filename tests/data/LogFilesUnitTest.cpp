/*
 * Tests log appending and the log file object against temporary folders: direct appends,
 * completing a saved entry at a fixed offset, file naming, time stamps, buffering, loading and
 * disabling. Each test makes a TLogStation per simulated workstation. Two stations on the same
 * lock file contend for one reservation, and the sleeper lets a refused reservation be measured
 * without real waiting. TPfFaultScope makes chosen file operations fail with an errno, so the
 * tests can check that a failed write or sync leaves the file as it was. TScopedRecorder catches
 * the messages shown to the user.
 */
#include "data/LogFilesUnit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "basic/DateClock.h"
#include "basic/FileCtrl2.h"
#include "basic/Hex32Unit.h"
#include "data/AccessProtection.h"
#include "platform/PlatformFiles.h"
#include "support/TestSupport.h"

namespace {

// One workstation's global reservation on the data folder's lock file; waits only counted.
struct TLogStation {
  TAccessProtectionRegistry registry;
  TAccessProtection* protection = nullptr;
  int waits = 0;  // milliseconds

  explicit TLogStation(const std::string& lockFile) {
    // The registry's sleeper only adds the requested milliseconds, so a refused reservation
    // returns at once and waits holds the total it would have slept.
    registry.SetSleeper([this](int ms) { waits += ms; });
    GetAccessProtection(lockFile, protection, registry);
  }
  // Gives back the protection that GetAccessProtection filled in, so the next test's stations
  // start free.
  ~TLogStation() { ReleaseAccessProtection(protection); }
};

// Every line, the last included, ends in CR LF; {"a", "b"} gives "a\r\nb\r\n".
std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

}  // namespace

TEST(LogFiles, AppendCreatesFolderAndFileWithTheStartLine) {
  TTempDir dir;
  TLogStation a(dir.File("Data.wpf"));
  std::string file = dir.File("TimeTravel/2024/2024-05.tbl");

  // Empty text counts as done and creates no file, so the size check below reports -1 for a
  // missing file.
  EXPECT_TRUE(AppendToLogFile(file, "", *a.protection));  // nothing to do
  EXPECT_EQ(GetFileSize64(file), -1);
  EXPECT_FALSE(AppendToLogFile("", "x\r\n", *a.protection));
  EXPECT_TRUE(AppendToLogFile(file, "one\r\n", *a.protection));
  EXPECT_TRUE(AppendToLogFile(file, "two\r\n", *a.protection));
  // The start line is written only when the file is created; the second append adds just its text.
  EXPECT_EQ(ReadAllBytes(file), "\x01\r\none\r\ntwo\r\n");
  EXPECT_FALSE(a.protection->Locked());  // the reservation was returned each time
}

// A torn last line gets its missing CR LF, or only the LF after a lone CR, before the new text
// goes on. An empty file gets the start line.
TEST(LogFiles, AppendNeverGluesOntoATornLineAndTakesBackAFailedWrite) {
  TTempDir dir;
  TLogStation a(dir.File("Data.wpf"));
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"\x01\r\nok\r\nhalf", "\x01\r\nok\r\nhalf\r\nnew\r\n"},
      {"\x01\r\nok\r\nhalf\r", "\x01\r\nok\r\nhalf\r\nnew\r\n"},
      {"", "\x01\r\nnew\r\n"},  // left empty by a failed first write
  };
  for (const Case& c : cases) {
    std::string file = dir.File("Log.alg");
    WriteAllBytes(file, c.before);
    EXPECT_TRUE(AppendToLogFile(file, "new\r\n", *a.protection));
    EXPECT_EQ(ReadAllBytes(file), c.after) << c.before;
  }

  std::string file = dir.File("Log2.alg");
  WriteAllBytes(file, "\x01\r\nok\r\n");
  {
    // Only fsync fails, after the bytes went out; the append must report failure and cut the file
    // back to its earlier content.
    TPfFaultScope fault([](TPfOp op, const std::string&) { return op == TPfOp::Fsync ? EIO : 0; });
    EXPECT_FALSE(AppendToLogFile(file, "lost?\r\n", *a.protection));
  }
  EXPECT_EQ(ReadAllBytes(file), "\x01\r\nok\r\n");

  // A new file whose first write fails is not left behind.
  {
    // The write into a file that did not exist fails, and the empty file must be removed again.
    TPfFaultScope fault([](TPfOp op, const std::string&) { return op == TPfOp::Write ? ENOSPC : 0; });
    EXPECT_FALSE(AppendToLogFile(dir.File("Log3.alg"), "x\r\n", *a.protection));
  }
  EXPECT_EQ(GetFileSize64(dir.File("Log3.alg")), -1);
}

TEST(LogFiles, AppendWithoutReservationWritesNothing) {
  TTempDir dir;
  TLogStation a(dir.File("Data.wpf")), b(dir.File("Data.wpf"));
  int ticket = 0;
  // Station b holds the reservation, so a's append must wait out the whole kTotalWaitMs, give up,
  // and create nothing.
  ASSERT_TRUE(b.protection->Reserve(ticket));
  EXPECT_FALSE(AppendToLogFile(dir.File("Log2024.alg"), "x\r\n", *a.protection));
  EXPECT_EQ(GetFileSize64(dir.File("Log2024.alg")), -1);
  EXPECT_EQ(a.waits, TAccessProtection::kTotalWaitMs);
  b.protection->Release(ticket);
}

// A save's entry made piece by piece is written behind what stands at its place when
// that is its start, and nowhere else; an entry that does not come out as long as it was
// measured, or whose write fails, leaves the file as it was.
TEST(LogFiles, AnEntryMadeInPiecesCompletesTheLogAtItsPlaceOrLeavesItAlone) {
  TTempDir dir;
  TLogStation a(dir.File("Data.wpf"));
  const std::string start = "\x01\r\nold\r\n";
  const std::vector<std::string> pieces{"one", "\r\n", "two\r\n", "three\r\n"};
  std::string entry;
  for (const std::string& piece : pieces) entry += piece;
  // The entry belongs at offset 8, right behind start. Its pieces add up to 17 characters, the
  // length passed as measured in most cases.
  const auto offset = static_cast<std::int64_t>(start.size());
  const struct {
    const char* what;
    std::string before;   // the file
    std::int64_t length;  // as measured
    // The field's comment names the failing op used when nothing is meant to fail.
    TPfOp failing;        // fails with EIO (Chmod: none fails)
    bool ok;
    std::string after;
  } cases[] = {
      {"appended", start, static_cast<std::int64_t>(entry.size()), TPfOp::Chmod, true,
       start + entry},
      {"completed", start + "one\r\ntw", static_cast<std::int64_t>(entry.size()), TPfOp::Chmod,
       true, start + entry},
      {"already there", start + entry + "later\r\n", static_cast<std::int64_t>(entry.size()),
       TPfOp::Chmod, true, start + entry + "later\r\n"},
      {"other bytes there", start + "one\r\nXX", static_cast<std::int64_t>(entry.size()),
       TPfOp::Chmod, false, start + "one\r\nXX"},
      {"file ends before", "\x01\r\n", static_cast<std::int64_t>(entry.size()), TPfOp::Chmod, false,
       "\x01\r\n"},
      {"longer than measured", start, static_cast<std::int64_t>(entry.size()) - 1, TPfOp::Chmod,
       false, start},
      {"shorter than measured", start, static_cast<std::int64_t>(entry.size()) + 1, TPfOp::Chmod,
       false, start},
      {"write fails", start + "one\r\n", static_cast<std::int64_t>(entry.size()), TPfOp::Write,
       false, start + "one\r\n"},
      {"sync fails", start, static_cast<std::int64_t>(entry.size()), TPfOp::Fsync, false, start},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.File("2026-03.tbl");
    WriteAllBytes(file, c.before);
    // The fault lambda takes a copy of the op, so it does not depend on the case array.
    const TPfOp failing = c.failing;
    TPfFaultScope fault(
        [failing](TPfOp op, const std::string&) { return op == failing ? EIO : 0; });
    // The producer hands each piece to put and stops on the first false, so a failed write ends
    // the entry early.
    const bool ok = CompleteLogFileAt(
        file, offset, c.length,
        [&pieces](const TLogPieceSink& put) {
          for (const std::string& piece : pieces)
            if (!put(piece)) return false;
          return true;
        },
        *a.protection);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(ReadAllBytes(file), c.after);
  }
}

TEST(LogFiles, FileNamesOfPeriods) {
  TLogFile log;
  // Without Init there is no folder, so every name is empty and Add refuses.
  EXPECT_EQ(log.GetFileName("2024"), "");  // no folder: logging off
  EXPECT_FALSE(log.Add("2024", "x"));
  log.Init("/data", "Log", false, ".alg");
  // Folder, prefix, period and extension are joined, and a slash is added after the folder.
  EXPECT_EQ(log.GetFileName("2024"), "/data/Log2024.alg");
  // With the flag set, the year part of the period becomes a subfolder: 2024-05 goes to
  // 2024/2024-05.tbl.
  log.Init("/data/TimeTravel/", "", true, ".tbl");
  EXPECT_EQ(log.GetFileName("2024-05"), "/data/TimeTravel/2024/2024-05.tbl");
}

TEST(LogFiles, TimeStamps) {
  TFixedClock clock(EncodeDateTime(2024, 3, 5, 7, 8, 9, 600));
  TClockScope scope(clock);
  // The 600 milliseconds of the encoded time do not show in the stamp.
  EXPECT_EQ(LogTimeStampOf(EncodeDateTime(2024, 3, 5, 7, 8, 9, 600)), "2024-03-05\xA0" "07:08:09");
  // UtcTimeStamp holds the bits of the clock's UTC double in hex, so decoding it gives back the
  // exact value.
  EXPECT_EQ(Hex32ToDouble(UtcTimeStamp()), clock.NowUTC());  // bit for bit
}

TEST(LogFiles, BufferedLogWritesAbove64KAndKeepsItsBufferWhileRefused) {
  TTempDir dir;
  TLogStation a(dir.File("Data.wpf")), b(dir.File("Data.wpf"));
  TScopedRecorder ui;
  // The log asks a's registry for its reservation, so b's reservation below blocks it.
  TLogFile log(&a.registry);
  log.Init(dir.Dir(), "Log", false, ".alg");
  log.SetBuffered(true);
  std::string file = log.GetFileName("2024");
  const std::string line(1000, 'x');  // 1002 characters with CR LF

  // Each line is 1000 characters plus CR LF, 1002 in all. 65 lines make 65,130, still below
  // 65,536, so everything stays buffered.
  for (int i = 0; i < 65; ++i) ASSERT_TRUE(log.Add("2024", line));  // 65,130 characters
  EXPECT_EQ(GetFileSize64(file), -1);
  EXPECT_EQ(log.PendingPeriod(), "2024");
  // The 66th line brings the buffer to 66,132, over the limit, so it is written; the 3 extra bytes
  // in the size are the start line.
  ASSERT_TRUE(log.Add("2024", line));  // 66,132: written
  EXPECT_FALSE(log.HasPending());
  EXPECT_EQ(GetFileSize64(file), 3 + 66 * 1002);

  // Another station holds the reservation: nothing is written and nothing is lost.
  int ticket = 0;
  ASSERT_TRUE(b.protection->Reserve(ticket));
  // Adding goes on while b holds the reservation; the lines pile up in the buffer.
  for (int i = 0; i < 70; ++i) ASSERT_TRUE(log.Add("2024", line + std::to_string(i)));
  EXPECT_FALSE(log.Flush(false));
  EXPECT_EQ(GetFileSize64(file), 3 + 66 * 1002);
  // 70 lines of 1002 characters, plus one digit for suffixes 0 to 9 and two for 10 to 69: 70,140 +
  // 10 + 120 = 70,270 characters kept, although that is over the limit.
  EXPECT_EQ(log.PendingChars(), static_cast<size_t>(70 * 1002 + 10 + 60 * 2));
  EXPECT_EQ(ui.messages.size(), 1u);  // told once, not at every line

  b.protection->Release(ticket);
  EXPECT_TRUE(log.Flush(false));
  EXPECT_FALSE(log.HasPending());
  std::vector<std::string> lines;
  ASSERT_EQ(LoadTextFile(file, lines), ltfRead);
  // The file holds the start line, the 66 lines written first and the 70 that were held back.
  ASSERT_EQ(lines.size(), 1u + 66 + 70);
  EXPECT_EQ(lines[66 + 1], line + "0");
  EXPECT_EQ(lines.back(), line + "69");
}

TEST(LogFiles, BufferedLogWritesTheOldPeriodWhenThePeriodChanges) {
  TTempDir dir;
  TLogStation a(dir.File("Data.wpf"));
  TLogFile log(&a.registry);
  log.Init(dir.Dir(), "", true, ".tbl");
  log.SetBuffered(true);
  log.Add("2024-12", "december");
  EXPECT_EQ(GetFileSize64(log.GetFileName("2024-12")), -1);
  // A line for a new period first writes the buffer of the old period to that period's file.
  log.Add("2025-01", "january");
  EXPECT_EQ(ReadAllBytes(log.GetFileName("2024-12")), Lines({"\x01", "december"}));
  EXPECT_EQ(log.PendingPeriod(), "2025-01");
  // The final flush writes the lines still buffered for the new period.
  log.Flush(true);
  EXPECT_EQ(ReadAllBytes(dir.File("2025/2025-01.tbl")), Lines({"\x01", "january"}));
}

TEST(LogFiles, AFailedDirectAppendIsReportedAndWrittenBeforeTheNextLine) {
  TTempDir dir;
  TLogStation a(dir.File("Data.wpf"));
  TScopedRecorder ui;
  TLogFile log(&a.registry);
  log.Init(dir.Dir(), "Log", false, ".alg");
  std::string file = log.GetFileName("2024");
  {
    TPfFaultScope fault([](TPfOp op, const std::string&) { return op == TPfOp::Write ? ENOSPC : 0; });
    // With the write failing, Add still returns true. The line is kept pending, and only one
    // message is shown for both lines.
    EXPECT_TRUE(log.Add("2024", "first"));
    EXPECT_TRUE(log.Add("2024", "second"));
  }
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].kind, TMsgKind::Error);
  EXPECT_NE(ui.messages[0].text.find(LogFilesText(lfWriteDelayed)), std::string::npos);
  EXPECT_NE(ui.messages[0].text.find(file), std::string::npos);
  EXPECT_EQ(GetFileSize64(file), -1);

  // The next successful write puts the pending lines first. The CR LF inside the text becomes two
  // spaces, so the entry stays one line.
  EXPECT_TRUE(log.Add("2024", "third\r\nwith a line break"));
  EXPECT_EQ(ReadAllBytes(file), Lines({"\x01", "first", "second", "third  with a line break"}));
  EXPECT_FALSE(log.HasPending());
}

TEST(LogFiles, AFailedFinalFlushSaysTheLinesWillBeLost) {
  TTempDir dir;
  TLogStation a(dir.File("Data.wpf"));
  TScopedRecorder ui;
  TLogFile log(&a.registry);
  log.Init(dir.Dir(), "Log", false, ".alg");
  log.SetBuffered(true);
  log.Add("2024", "line");
  TPfFaultScope fault([](TPfOp op, const std::string&) { return op == TPfOp::Write ? EIO : 0; });
  EXPECT_FALSE(log.Flush(true));
  ASSERT_EQ(ui.messages.size(), 1u);
  // The message is the lost text, a CR, then the file name.
  EXPECT_EQ(ui.messages[0].text, LogFilesText(lfWriteLost) + "\r" + log.GetFileName("2024"));
  EXPECT_TRUE(log.HasPending());  // still there for one more try
}

TEST(LogFiles, AReadFailureLeavesNoLinesButWritingGoesOn) {
  TTempDir dir;
  TLogStation a(dir.File("Data.wpf"));
  TScopedRecorder ui;
  TLogFile log(&a.registry);
  log.Init(dir.Dir(), "Log", false, ".alg");
  std::string file = log.GetFileName("2024");
  WriteAllBytes(file, Lines({"\x01", "old"}));
  {
    TPfFaultScope fault([](TPfOp op, const std::string&) { return op == TPfOp::Read ? EIO : 0; });
    // A read failure empties the loaded lines and marks the load as failed, but the log stays
    // enabled.
    EXPECT_FALSE(log.LoadPeriod("2024"));
  }
  EXPECT_TRUE(log.LoadFailed());
  EXPECT_FALSE(log.Disabled());
  EXPECT_TRUE(log.Lines().empty());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, LogFilesText(lfLoadError) + "\r" + file);

  EXPECT_TRUE(log.Add("2024", "new"));
  // The 2025 line goes to its own file; the 2024 file gets only "new". No second message is shown.
  EXPECT_TRUE(log.Add("2025", "next year"));
  EXPECT_EQ(ReadAllBytes(file), Lines({"\x01", "old", "new"}));
  EXPECT_EQ(ui.messages.size(), 1u);

  // The next load reads again and succeeds.
  EXPECT_TRUE(log.LoadPeriod("2024"));
  EXPECT_FALSE(log.LoadFailed());
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"\x01", "old", "new"}));
}

TEST(LogFiles, LoadPeriodReadsAgainWhenAnotherStationAppended) {
  TTempDir dir;
  TLogStation a(dir.File("Data.wpf")), b(dir.File("Data.wpf"));
  TLogFile logA(&a.registry), logB(&b.registry);
  logA.Init(dir.Dir(), "Log", false, ".alg");
  logB.Init(dir.Dir(), "Log", false, ".alg");
  // A missing file loads as success with no lines.
  EXPECT_TRUE(logA.LoadPeriod("2024"));  // missing: no lines
  EXPECT_TRUE(logA.Lines().empty());
  logB.Add("2024", "from b");
  ASSERT_TRUE(logA.LoadPeriod("2024"));
  EXPECT_EQ(logA.Lines().size(), 2u);
  // An Add on a loaded period is also added to the lines in memory.
  logA.Add("2024", "from a");  // also into the loaded lines
  EXPECT_EQ(logA.Lines().back(), "from a");
  logB.Add("2024", "b again");
  // Each load reads the file again, so b's later line appears behind a's.
  ASSERT_TRUE(logA.LoadPeriod("2024"));
  EXPECT_EQ(logA.Lines(), (std::vector<std::string>{"\x01", "from b", "from a", "b again"}));
}

TEST(LogFiles, DisabledLogWritesNothingAndInitEnablesAgain) {
  TTempDir dir;
  TLogStation a(dir.File("Data.wpf"));
  TLogFile log(&a.registry);
  log.Init(dir.Dir(), "Log", false, ".alg");
  log.SetBuffered(true);
  log.Add("2024", "buffered");
  // Disabling throws away the buffered line. Flush then has nothing to write and succeeds, and no
  // file appears.
  log.SetDisabled(true);
  EXPECT_FALSE(log.Add("2024", "x"));
  EXPECT_TRUE(log.Flush(true));
  EXPECT_EQ(GetFileSize64(log.GetFileName("2024")), -1);
  // Init clears the disabled state; the file then holds only the line added after it.
  log.Init(dir.Dir(), "Log", false, ".alg");
  EXPECT_FALSE(log.Disabled());
  EXPECT_TRUE(log.Add("2024", "y"));
  log.Flush(true);
  EXPECT_EQ(ReadAllBytes(log.GetFileName("2024")), Lines({"\x01", "y"}));
}
