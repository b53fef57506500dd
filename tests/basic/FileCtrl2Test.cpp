/*
 * Tests the text-file and folder helpers of FileCtrl2.h against real temporary folders. Reading is
 * checked for how CR, LF and 0x1A bytes split lines, also across the reader's blocks and through
 * TTextLineSplitter fed in pieces. Writing is checked for exact round trips, and SaveTextFileSafe
 * for keeping the target whole, handling the .bak file and leaving no "~" file behind under
 * injected failures and killed processes. TPfFaultScope makes chosen platform operations fail with
 * a given errno for a scope, and TildeFiles then finds left-over temporary files.
 */
#include "basic/FileCtrl2.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <algorithm>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/PlatformFiles.h"
#include "platform/RangeLock.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Lines = std::vector<std::string>;

// Names in the folder that start with "~" (left-over temporary files).
Lines TildeFiles(const TTempDir& dir) {
  // Only the top level of the folder is scanned.
  Lines names;
  for (const auto& e : fs::directory_iterator(dir.Path())) {
    std::string n = e.path().filename().string();
    if (!n.empty() && n[0] == '~') names.push_back(n);
  }
  return names;
}

// Builds the expected file content, in which every line, the last one included, ends in CR LF.
std::string Joined(const Lines& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

}  // namespace

// ---------------------------------------------------------------- reading

TEST(LoadTextFile, LineEndings) {
  // LoadTextFile and SplitTextLines must both give each case's lines. CR LF is one line end, but
  // LF CR and CR CR are two, and a last line without an end still counts. 0x1A bytes stay inside
  // lines but are dropped when they run to the end of the file.
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  // With 64511 bytes before it the CR closes the first read block, so its LF falls in the next
  // block and the pair must still be read as one end.
  const std::string longLine(64511, 'x');  // its CR is the last byte of the first read block
  const Case cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR", "a\rb\r", {"a", "b"}},
      {"mixed", "a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"CR CR is two ends", "a\r\rb", {"a", "", "b"}},
      {"last line without end", "a\r\nb", {"a", "b"}},
      {"empty file", "", {}},
      {"only line ends", "\r\n\r\n", {"", ""}},
      {"0x1A inside", "a\r\n\x1A" "b\r\nc\x1A\x1A" "d\r\ne\r\n", {"a", "\x1A" "b", "c\x1A\x1A" "d", "e"}},
      {"0x1A as the last byte", "a\r\nb\r\n\x1A", {"a", "b"}},
      {"0x1A after an unended line", "a\r\nb\x1A", {"a", "b"}},
      {"a run of 0x1A as the end", "a\r\n\x1A\x1A", {"a"}},
      {"a long run after an unended line", "a\r\nb\x1A\x1A\x1A\x1A", {"a", "b"}},
      {"only 0x1A", "\x1A\x1A\x1A", {}},
      {"a run of 0x1A before the last line end", "a\x1A\x1A\r\n", {"a\x1A\x1A"}},
      {"an end run across read blocks",
       std::string(64510, 'z') + "\n\x1A\x1A",
       {std::string(64510, 'z')}},
      {"high bytes", "\xE4\xF6\xFC\x80\r\n\xA0", {"\xE4\xF6\xFC\x80", "\xA0"}},
      {"CR LF across read blocks", longLine + "\r\ny\r\n", {longLine, "y"}},
      {"0x1A at a block end", std::string(64511, 'z') + "\x1A" "q\r\n",
       {std::string(64511, 'z') + "\x1A" "q"}},
      {"a run inside the text across read blocks",
       std::string(64511, 'z') + "\x1A\x1Aq",
       {std::string(64511, 'z') + "\x1A\x1Aq"}},
  };
  TTempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAllBytes(dir.File("t.txt"), c.bytes);
    // The list starts with a line in it, to show that a load puts the file's lines in its place.
    Lines lines{"old"};
    EXPECT_EQ(LoadTextFile(dir.File("t.txt"), lines, 100), ltfRead);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(SplitTextLines(c.bytes), c.lines);
  }
}

// The reader looks for line ends a block of bytes at a time; on long and mixed texts it
// must split exactly as the byte-by-byte rule does, in one piece, in pieces and from a file.
TEST(LoadTextFile, BlockwiseSearchSplitsLikeTheByteRule) {
  // Reference splitter, one byte at a time. After a CR a following LF is swallowed, and any other
  // CR or LF ends the line. 0x1A bytes are held back and appended only when another byte follows,
  // so a closing run is lost.
  auto byteRule = [](const std::string& bytes) {
    Lines lines;
    std::string current;
    bool afterCr = false;
    size_t pendingMarks = 0;  // a run of 0x1A is data only when something else follows
    for (char c : bytes) {
      if (pendingMarks > 0 && c != '\x1A') current.append(pendingMarks, '\x1A'), pendingMarks = 0;
      if (c == '\n' && afterCr) {
        afterCr = false;
      } else if (c == '\n' || c == '\r') {
        lines.push_back(current);
        current.clear();
        afterCr = c == '\r';
      } else if (c == '\x1A') {
        afterCr = false;
        ++pendingMarks;
      } else {
        current += c;
        afterCr = false;
      }
    }
    // A tail with text is a last line without an end. A tail that is empty, or held back as 0x1A,
    // adds nothing.
    if (!current.empty()) lines.push_back(current);
    return lines;
  };
  // A fixed seed makes the 300 random texts the same on every run.
  std::mt19937 rng(1);
  // Rare special bytes among ordinary ones, also the other bytes at or below 0x1A.
  const char specials[] = {'\r', '\n', '\x1A', '\t', '\x01', '\x19', '\x1B', '\0', '\xFF'};
  std::string all;
  TTempDir dir;
  for (int text = 0; text < 300; ++text) {
    std::string bytes;
    const int size = static_cast<int>(rng() % 400);
    for (int i = 0; i < size; ++i) {
      if (rng() % 24 != 0) {
        bytes += static_cast<char>('a' + rng() % 26);
        continue;
      }
      const char special = specials[rng() % sizeof specials];
      bytes.append(special == '\x1A' ? 1 + rng() % 3 : 1, special);  // also runs of 0x1A
    }
    if (text % 4 == 0) bytes.append(rng() % 4, '\x1A');  // often a run of them as the end
    const Lines want = byteRule(bytes);
    ASSERT_EQ(SplitTextLines(bytes), want) << text;
    Lines pieces;
    // The same text goes to TTextLineSplitter in random pieces of 1 to 70 bytes, so CR LF pairs
    // and 0x1A runs are split between Feed calls. Finish is called after the last piece and before
    // comparing.
    TTextLineSplitter splitter(pieces);
    for (size_t at = 0; at < bytes.size();) {
      const size_t n = std::min<size_t>(1 + rng() % 70, bytes.size() - at);
      splitter.Feed(bytes.data() + at, n);
      at += n;
    }
    splitter.Finish();
    ASSERT_EQ(pieces, want) << text;
    all += bytes;
  }
  // Many read blocks, and a first block unlike the rest (the list's room is only a guess).
  all = std::string(70000, 'x') + "\r\n" + all;
  WriteAllBytes(dir.File("t.txt"), all);
  Lines lines;
  EXPECT_EQ(LoadTextFile(dir.File("t.txt"), lines), ltfRead);
  EXPECT_EQ(lines, byteRule(all));
}

// The result tells a missing file from a failed open, and in neither case is the list changed.
TEST(LoadTextFile, MissingOrUnreadableFileKeepsTheList) {
  TTempDir dir;
  Lines lines{"keep"};
  EXPECT_EQ(LoadTextFile(dir.File("missing.txt"), lines), ltfMissing);
  EXPECT_THAT(lines, ElementsAre("keep"));
  EXPECT_EQ(LoadTextFile(dir.Dir(), lines), ltfReadError);  // a folder
  EXPECT_THAT(lines, ElementsAre("keep"));
  WriteAllBytes(dir.File("t.txt"), "a\r\n");
  {
    // Only Open fails, with EACCES, and every other operation goes through.
    TPfFaultScope fault([](TPfOp op, const std::string&) { return op == TPfOp::Open ? EACCES : 0; });
    EXPECT_EQ(LoadTextFile(dir.File("t.txt"), lines), ltfReadError);
  }
  EXPECT_THAT(lines, ElementsAre("keep"));
}

TEST(LoadTextFile, ReadErrorKeepsTheCompleteLinesReadSoFar) {
  TTempDir dir;
  // 64508 bytes, CR LF and "bc" fill the first 64512-byte block. When the second Read fails with
  // EIO, the complete first line is kept, the partial "bc" is dropped and "old" is replaced.
  const std::string first(64512 - 4, 'a');
  WriteAllBytes(dir.File("t.txt"), first + "\r\nbcdefg\r\nh\r\n");  // block 1 ends in "bc"
  int reads = 0;
  TPfFaultScope fault([&](TPfOp op, const std::string&) {
    return op == TPfOp::Read && ++reads == 2 ? EIO : 0;
  });
  Lines lines{"old"};
  EXPECT_EQ(LoadTextFile(dir.File("t.txt"), lines), ltfReadError);
  EXPECT_THAT(lines, ElementsAre(first));
}

// ---------------------------------------------------------------- writing

TEST(SaveTextFile, RoundTripsEveryByteAndLargeTexts) {
  TTempDir dir;
  Lines lines;
  std::string all;
  // One line holds every byte value except CR and LF, so the writer must pass bytes through
  // unchanged. An empty line and 3000 long lines follow it.
  for (int i = 0; i < 256; ++i) {
    if (i != '\r' && i != '\n') all += static_cast<char>(i);
  }
  all.pop_back();  // ends in 0xFE, not in a lone 0x1A
  lines.push_back(all);
  lines.push_back("");
  for (int i = 0; i < 3000; ++i) lines.push_back("line " + std::to_string(i) + std::string(60, 'x'));
  ASSERT_GT(Joined(lines).size(), 131072u);  // several write blocks

  ASSERT_TRUE(SaveTextFile(lines, dir.File("t.txt")));
  EXPECT_EQ(ReadAllBytes(dir.File("t.txt")), Joined(lines));
  Lines back;
  EXPECT_EQ(LoadTextFile(dir.File("t.txt"), back), ltfRead);
  EXPECT_EQ(back, lines);

  // Saving an empty list leaves a file of zero bytes, not a lone line end.
  ASSERT_TRUE(SaveTextFile({}, dir.File("t.txt")));
  EXPECT_EQ(GetFileSize64(dir.File("t.txt")), 0);
  EXPECT_THAT(TildeFiles(dir), IsEmpty());
}

TEST(SaveTextFile, FailedWriteKeepsTheOldFileAndSaysSo) {
  // Each of the four operations fails in turn with ENOSPC. The save must return false, the old
  // content must stay and no temporary file may remain.
  const TPfOp failing[] = {TPfOp::Open, TPfOp::Write, TPfOp::Fsync, TPfOp::Rename};
  for (TPfOp op : failing) {
    SCOPED_TRACE(static_cast<int>(op));
    TTempDir dir;
    WriteAllBytes(dir.File("t.txt"), "old\r\n");
    {
      TPfFaultScope fault([op](TPfOp o, const std::string&) { return o == op ? ENOSPC : 0; });
      EXPECT_FALSE(SaveTextFile({"new"}, dir.File("t.txt")));
    }
    EXPECT_EQ(ReadAllBytes(dir.File("t.txt")), "old\r\n");
    EXPECT_THAT(TildeFiles(dir), IsEmpty());
  }
}

// A folder at the target path is not replaced. A link is written through, so the link stays and
// the file it leads to gets the new text.
TEST(SaveTextFile, RefusesAFolderAndFollowsALink) {
  TTempDir dir;
  fs::create_directory(dir.File("sub"));
  EXPECT_FALSE(SaveTextFile({"x"}, dir.File("sub")));
  EXPECT_TRUE(fs::is_directory(dir.File("sub")));

  WriteAllBytes(dir.File("real.txt"), "old\r\n");
  fs::create_symlink(dir.File("real.txt"), dir.File("link.txt"));
  ASSERT_TRUE(SaveTextFile({"new"}, dir.File("link.txt")));
  EXPECT_TRUE(fs::is_symlink(dir.File("link.txt")));
  EXPECT_EQ(ReadAllBytes(dir.File("real.txt")), "new\r\n");
}

// In a folder every account may write, a link replaces the file it leads to only when it is
// this account's or the folder owner's; any other is left as it is, with the file behind it,
// and the save fails with ELOOP: nothing is written anywhere, not even a "~" file.
TEST(SaveTextFileSafe, InASharedFolderFollowsOnlyTheLinksOfThisAccountOrTheFolderOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: a link of another account needs root to make";
  // Two ids that are not this account's: one for a stranger and one that owns the shared folder.
  constexpr unsigned kOther = 47141, kOwner = 47142;
  struct Case {
    const char* name;
    unsigned linkOwner;  // 0: this account
    bool folderOfOwner;  // the shared folder belongs to kOwner
    bool onTheWay;       // the link leads to the folder, not to the file
    bool followed;
  };
  const Case cases[] = {
      {"own link", 0, false, false, true},
      {"the folder owner's link", kOwner, true, false, true},
      {"another account's link", kOther, false, false, false},
      {"another account's link on the way", kOther, false, true, false},
      {"own link on the way", 0, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    // The file lives in outside/ and is reached only through a link placed in the shared folder,
    // which every account may write to.
    const std::string shared = dir.Dir() + "shared/", outside = dir.Dir() + "outside/";
    fs::create_directories(shared);
    fs::create_directories(outside);
    WriteAllBytes(outside + "Data.ada", "old\r\n");
    if (c.folderOfOwner) {
      ASSERT_EQ(chown(shared.c_str(), kOwner, kOwner), 0);
    }
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    // With onTheWay, the link stands for a folder on the path (shared/sub leading to outside/) and
    // not for the file itself.
    const std::string link = shared + (c.onTheWay ? "sub" : "Data.ada");
    ASSERT_EQ(symlink((c.onTheWay ? outside : outside + "Data.ada").c_str(), link.c_str()), 0);
    const unsigned owner = c.linkOwner == 0 ? geteuid() : c.linkOwner;
    // lchown changes the owner of the link itself, not of the file it leads to.
    ASSERT_EQ(lchown(link.c_str(), owner, owner), 0);
    const std::string target = c.onTheWay ? shared + "sub/Data.ada" : link;

    // keepBackup is true, so a followed save also leaves the old text in Data.ada.bak next to the
    // real file.
    EXPECT_EQ(SaveTextFileSafe({"new"}, target, true), c.followed);
    EXPECT_TRUE(fs::is_symlink(link));
    if (c.followed) {
      EXPECT_EQ(ReadAllBytes(outside + "Data.ada"), "new\r\n");
      EXPECT_EQ(ReadAllBytes(outside + "Data.ada.bak"), "old\r\n");
      continue;
    }
    EXPECT_EQ(LastSafeSaveError(), ELOOP);
    EXPECT_EQ(ReadAllBytes(outside + "Data.ada"), "old\r\n");
    // A refused save must leave only the link and the original file in the two folders, with no
    // .bak and no temporary file.
    std::vector<std::string> left;
    for (const std::string& folder : {shared, outside})
      for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().string());
    EXPECT_THAT(left, ::testing::UnorderedElementsAre(link, outside + "Data.ada"));
    // The byte-level save refuses the same link, even without a backup.
    EXPECT_FALSE(SaveBytesFileSafe("new\r\n", target, false));
    EXPECT_EQ(ReadAllBytes(outside + "Data.ada"), "old\r\n");
  }
}

// Whatever fails, the target holds the old or the new text at every moment, the result is
// true only with the new text in place, and no "~" file stays behind.
TEST(SaveTextFileSafe, TargetSurvivesEveryFailure) {
  // Names what the .bak file must hold afterwards: nothing, the stale text written first, or the
  // old text of the target.
  enum Bak { None, Stale, OldText };
  struct Case {
    const char* name;
    bool keepBackup;
    bool staleBak;  // an older ".bak" exists
    bool readOnly;  // the target is write-protected
    std::function<int(TPfOp, const std::string&)> fault;
    bool ok;
    bool newText;  // target holds the new text afterwards
    Bak bak;
  };
  // Builds a fault that fails only the given operation, with EIO.
  auto failOn = [](TPfOp op) {
    return [op](TPfOp o, const std::string&) { return o == op ? EIO : 0; };
  };
  auto none = [](TPfOp, const std::string&) { return 0; };
  // A .bak holds the old text exactly when the save returns true with keepBackup set, and every
  // failed save leaves the earlier .bak as it was or absent. When hard links fail the backup is
  // copied instead, and when the copy also fails the save fails.
  const Case cases[] = {
      {"plain save with backup", true, false, false, none, true, true, OldText},
      {"older .bak is replaced", true, true, false, none, true, true, OldText},
      {"read-only target", true, true, true, none, true, true, OldText},
      {"without backup", false, true, false, none, true, true, Stale},
      {"temporary file not created", true, true, false, failOn(TPfOp::Open), false, false, Stale},
      {"write fails", true, true, false, failOn(TPfOp::Write), false, false, Stale},
      {"fsync fails", true, false, false, failOn(TPfOp::Fsync), false, false, None},
      {"no hard links: copied", true, true, false, failOn(TPfOp::Link), true, true, OldText},
      // Neither a link nor a copy of the old text can be made: the older backup stays.
      {"no backup possible", true, true, false,
       [](TPfOp o, const std::string& p) {
         return o == TPfOp::Link || (o == TPfOp::Open && p.ends_with(".ada")) ? EIO : 0;
       },
       false, false, Stale},
      {"rename fails", true, true, false, failOn(TPfOp::Rename), false, false, Stale},
      {"rename fails, no backup", false, false, true, failOn(TPfOp::Rename), false, false, None},
      // The new file is in place: saved, with the folder named as not synced.
      {"folder sync fails", true, false, false, failOn(TPfOp::FsyncFolder), true, true, OldText},
  };
  const std::string oldText = "old 1\r\nold 2\r\n";
  const std::string newText = "new 1\r\nnew 2\r\nnew 3\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    const std::string target = dir.File("store.ada");
    WriteAllBytes(target, oldText);
    if (c.staleBak) WriteAllBytes(target + ".bak", "stale\r\n");
    // A write-protected target must still be replaced, and the new file must be writable by its
    // owner (checked at the end).
    if (c.readOnly) chmod(target.c_str(), 0444);

    int checks = 0;
    bool ok;
    {
      // Before each platform operation the hook reads the target, so every state in between must
      // be the whole old or the whole new text. checks proves that the hook ran.
      TPfFaultScope fault([&](TPfOp op, const std::string& path) {
        std::string now = ReadAllBytes(target);
        EXPECT_TRUE(now == oldText || now == newText) << "during op " << static_cast<int>(op);
        ++checks;
        return c.fault(op, path);
      });
      ok = SaveTextFileSafe({"new 1", "new 2", "new 3"}, target, c.keepBackup);
    }
    EXPECT_GT(checks, 0);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(ReadAllBytes(target), c.newText ? newText : oldText);
    EXPECT_THAT(TildeFiles(dir), IsEmpty());
    // Only a failed folder sync reports the target as saved but not synced.
    const std::vector<std::string> unsynced = TakeUnsyncedSaves();
    if (std::string(c.name) == "folder sync fails") EXPECT_THAT(unsynced, ElementsAre(target));
    else EXPECT_THAT(unsynced, IsEmpty());
    switch (c.bak) {
      case None: EXPECT_FALSE(fs::exists(target + ".bak")); break;
      case Stale: EXPECT_EQ(ReadAllBytes(target + ".bak"), "stale\r\n"); break;
      case OldText: EXPECT_EQ(ReadAllBytes(target + ".bak"), oldText); break;
    }
    if (c.newText) {
      struct stat st;
      ASSERT_EQ(stat(target.c_str(), &st), 0);
      EXPECT_TRUE(st.st_mode & S_IWUSR);
    }
  }
}

// A station killed at any step of a save leaves the target whole, a backup beside it, and
// at most a temporary file that the next open sweeps away once it is old.
TEST(SaveTextFileSafe, AKillAtAnyStepLeavesTargetAndBackup) {
  const std::string oldText = "old\r\n";
  const std::string newText = "new\r\n";
  // Each round forks a child that ends itself at the step-th platform operation, and the parent
  // then inspects the files. The loop stops at the first round whose child gets through the whole
  // save.
  for (int step = 1;; ++step) {
    SCOPED_TRACE(step);
    TTempDir dir;
    const std::string target = dir.File("Data.ada");
    WriteAllBytes(target, oldText);
    WriteAllBytes(target + ".bak", "older\r\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int ops = 0;
      TPfFaultScope kill([&](TPfOp, const std::string&) {
        // _exit skips destructors and atexit handlers, so nothing tidies up after the interrupted
        // save, much as after a kill.
        if (++ops == step) _exit(9);
        return 0;
      });
      SaveTextFileSafe({"new"}, target, true);
      _exit(0);  // every step passed: this round saw the whole save
    }
    int status = 0;
    ASSERT_EQ(WaitPidWithDeadline(child, &status), child);
    // The child always ends through _exit, with 9 or 0, so it must show as exited normally.
    ASSERT_TRUE(WIFEXITED(status));
    const std::string now = ReadAllBytes(target);
    EXPECT_TRUE(now == oldText || now == newText);
    const std::string bak = ReadAllBytes(target + ".bak");
    EXPECT_TRUE(bak == "older\r\n" || bak == oldText) << bak;
    // Nobody holds what the killed save left: swept once it is old enough, not before.
    const double now_s = static_cast<double>(time(nullptr));
    // A temporary file made seconds ago is younger than 600 seconds and must be kept. An hour
    // later the same sweep must clear it.
    EXPECT_EQ(SweepStaleTempFiles(dir.Dir(), 600, now_s), 0);
    SweepStaleTempFiles(dir.Dir(), 600, now_s + 3600);
    EXPECT_THAT(TildeFiles(dir), IsEmpty());
    if (WEXITSTATUS(status) == 0) {
      EXPECT_EQ(now, newText);
      break;
    }
  }
}

TEST(SweepStaleTempFiles, KeepsWhatARunningWriterHoldsAndWhatIsNotOurs) {
  TTempDir dir;
  // Only ~stale001.tmp may go. ~held0001.tmp is held by HoldWholeFile on an open descriptor,
  // ~other.txt lacks the .tmp form, and plain.tmp has no "~".
  for (const char* name : {"~stale001.tmp", "~held0001.tmp", "~other.txt", "plain.tmp"})
    WriteAllBytes(dir.File(name), "x");
  const int held = open(dir.File("~held0001.tmp").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_TRUE(HoldWholeFile(held));
  EXPECT_EQ(SweepStaleTempFiles(dir.Dir(), 600, static_cast<double>(time(nullptr)) + 3600), 1);
  EXPECT_THAT(TildeFiles(dir), ::testing::UnorderedElementsAre("~held0001.tmp", "~other.txt"));
  EXPECT_TRUE(fs::exists(dir.File("plain.tmp")));
  close(held);
}

// Lines longer than a write block (a change-log header of tens of thousands of IDs)
// between short ones: the file holds every line in its place, and a write that fails in
// the middle of a long line keeps the target as it was.
TEST(SaveTextFileSafe, LongLinesAmongShortOnes) {
  TTempDir dir;
  const std::string target = dir.File("store.ada");
  // Several long lines, one of them made of two letters, sit between short ones, so a line written
  // out of place or cut short would show in the bytes.
  const std::vector<std::string> lines{"head",
                                       std::string(300000, 'x'),
                                       "mid",
                                       std::string(131072, 'y') + std::string(131073, 'z'),
                                       std::string(200000, 'w'),
                                       "tail"};
  ASSERT_TRUE(SaveTextFileSafe(lines, target, true));
  std::string expected;
  for (const std::string& line : lines) expected += line + "\r\n";
  EXPECT_EQ(ReadAllBytes(target), expected);
  int writes = 0;
  {
    // The second Write fails with ENOSPC, partway into the 400000-byte line. The save must return
    // false and leave the earlier file byte for byte.
    TPfFaultScope fault([&writes](TPfOp op, const std::string&) {
      return op == TPfOp::Write && ++writes == 2 ? ENOSPC : 0;
    });
    EXPECT_FALSE(SaveTextFileSafe({"other", std::string(400000, 'v')}, target, true));
  }
  // At least two writes must have been tried, so the failure did come partway through the file.
  EXPECT_GE(writes, 2);
  EXPECT_EQ(ReadAllBytes(target), expected);
}

// Without an old target there is nothing to back up, so no .bak appears even with keepBackup set.
TEST(SaveTextFileSafe, CreatesAMissingTargetWithoutBackup) {
  TTempDir dir;
  ASSERT_TRUE(SaveTextFileSafe({"a"}, dir.File("new.txt"), true));
  EXPECT_EQ(ReadAllBytes(dir.File("new.txt")), "a\r\n");
  EXPECT_FALSE(fs::exists(dir.File("new.txt.bak")));
}

// ---------------------------------------------------------------- files and folders

TEST(FileCtrl2, ReadFileToStringAndFileSize) {
  // A missing or empty file returns false, and a failed read empties text. Content with NUL and
  // 0x1A comes back byte for byte, and a folder is refused.
  TTempDir dir;
  std::string text = "x";
  EXPECT_FALSE(ReadFileToString(dir.File("missing"), text));
  EXPECT_EQ(text, "");
  WriteAllBytes(dir.File("empty"), "");
  EXPECT_FALSE(ReadFileToString(dir.File("empty"), text));
  WriteAllBytes(dir.File("data"), std::string("a\0\x1A" "b\r\n", 6));
  EXPECT_TRUE(ReadFileToString(dir.File("data"), text));
  EXPECT_EQ(text, std::string("a\0\x1A" "b\r\n", 6));
  EXPECT_FALSE(ReadFileToString(dir.Dir(), text));

  // A missing path and a folder both give -1, so 0 means an existing empty file.
  EXPECT_EQ(GetFileSize64(dir.File("data")), 6);
  EXPECT_EQ(GetFileSize64(dir.File("empty")), 0);
  EXPECT_EQ(GetFileSize64(dir.File("missing")), -1);
  EXPECT_EQ(GetFileSize64(dir.Dir()), -1);
}

// Works with or without a trailing slash, and the probe it writes is removed again, leaving the
// folder empty.
TEST(FileCtrl2, IsFolderWritableLeavesNothingBehind) {
  TTempDir dir;
  EXPECT_TRUE(IsFolderWritable(dir.Dir()));
  EXPECT_TRUE(IsFolderWritable(dir.Path().string()));
  EXPECT_TRUE(fs::is_empty(dir.Path()));
  EXPECT_FALSE(IsFolderWritable(dir.File("missing/")));
}

// A read-only file is deleted anyway and a missing file counts as success. A folder is refused,
// and a link is removed without touching its target.
TEST(FileCtrl2, DeleteFileForce) {
  TTempDir dir;
  WriteAllBytes(dir.File("ro"), "x");
  chmod(dir.File("ro").c_str(), 0444);
  EXPECT_TRUE(DeleteFileForce(dir.File("ro")));
  EXPECT_FALSE(fs::exists(dir.File("ro")));
  EXPECT_TRUE(DeleteFileForce(dir.File("never")));
  fs::create_directory(dir.File("sub"));
  EXPECT_FALSE(DeleteFileForce(dir.File("sub")));
  EXPECT_TRUE(fs::exists(dir.File("sub")));
  WriteAllBytes(dir.File("target"), "x");
  fs::create_symlink(dir.File("target"), dir.File("link"));
  EXPECT_TRUE(DeleteFileForce(dir.File("link")));
  EXPECT_EQ(ReadAllBytes(dir.File("target")), "x");
}

TEST(FileCtrl2, Listings) {
  TTempDir dir;
  WriteAllBytes(dir.File("b.ADA"), "12");
  WriteAllBytes(dir.File("a.ada"), "1");
  WriteAllBytes(dir.File("c.txt"), "");
  fs::create_directory(dir.File("z.ada"));  // a folder is never listed as a file
  fs::create_directories(dir.File("sub2/deep"));
  fs::create_directory(dir.File("Sub1"));
  WriteAllBytes(dir.File("sub2/x.ada"), "123");
  WriteAllBytes(dir.File("sub2/deep/y.ada"), "");
  WriteAllBytes(dir.File("Sub1/w.ada"), "");
  fs::create_directory_symlink(dir.File("sub2"), dir.File("loop"));  // not a subfolder

  std::vector<TListedFile> files;
  // The mask ignores case, only regular files are listed (z.ada is a folder), and each entry gives
  // the full path and the size in bytes.
  ListFiles(dir.Path().string(), "*.ada", files);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, dir.Dir() + "a.ada");
  EXPECT_EQ(files[0].size, 1);
  EXPECT_EQ(files[1].name, dir.Dir() + "b.ADA");
  EXPECT_EQ(files[1].size, 2);

  Lines subs;
  ListSubfolders(dir.Dir(), subs);
  // Subfolders come back as bare names, and the directory link "loop" is not among them.
  EXPECT_THAT(subs, ElementsAre("Sub1", "sub2", "z.ada"));

  files.clear();
  ListFilesRecursive(dir.Dir(), "*.ADA", files);
  Lines names;
  for (const auto& f : files) names.push_back(f.name.substr(dir.Dir().size()));
  // Each folder's files come before those of its subfolders. The link to sub2 is not walked, so
  // sub2's files appear only once.
  EXPECT_THAT(names, ElementsAre("a.ada", "b.ADA", "Sub1/w.ada", "sub2/x.ada", "sub2/deep/y.ada"));

  files.clear();
  ListFiles(dir.Dir(), "*.*", files);
  EXPECT_EQ(files.size(), 3u);
  files.clear();
  ListFiles(dir.Dir(), "?.t*", files);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, dir.Dir() + "c.txt");
}

// The tree holds a read-only file, empty folders and three links: one to a folder outside, one to
// a file outside and one that leads nowhere. Each link is removed as a link, so nothing outside
// the tree changes.
TEST(DeleteFolderTree, RemovesEverythingBottomUpAndNeverLeavesTheTree) {
  TTempDir dir;
  const std::string outside = dir.File("outside");
  fs::create_directories(outside + "/keep");
  WriteAllBytes(outside + "/precious.txt", "p");
  WriteAllBytes(outside + "/keep/also.txt", "a");

  const std::string root = dir.File("tree");
  fs::create_directories(root + "/a/b/empty");
  fs::create_directories(root + "/emptytop");
  WriteAllBytes(root + "/top.txt", "t");
  WriteAllBytes(root + "/a/b/deep.txt", "d");
  chmod((root + "/a/b/deep.txt").c_str(), 0444);
  fs::create_directory_symlink(outside, root + "/a/outlink");
  fs::create_symlink(outside + "/precious.txt", root + "/filelink");
  fs::create_symlink(dir.File("nowhere"), root + "/dangling");

  EXPECT_TRUE(DeleteFolderTree(root + "/"));
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(ReadAllBytes(outside + "/precious.txt"), "p");
  EXPECT_EQ(ReadAllBytes(outside + "/keep/also.txt"), "a");

  EXPECT_TRUE(DeleteFolderTree(root));  // already gone
  // A root that is itself a link is not walked.
  fs::create_directory_symlink(outside, dir.File("rootlink"));
  EXPECT_FALSE(DeleteFolderTree(dir.File("rootlink") + "/"));
  EXPECT_EQ(ReadAllBytes(outside + "/precious.txt"), "p");
  EXPECT_TRUE(fs::is_symlink(dir.File("rootlink")));
}

// Removing stuck.txt fails with EBUSY. The other files are still removed, and the result reports
// the failure.
TEST(DeleteFolderTree, GoesOnPastAFailureAndReportsIt) {
  TTempDir dir;
  const std::string root = dir.File("tree");
  fs::create_directories(root + "/a");
  WriteAllBytes(root + "/a/stuck.txt", "s");
  WriteAllBytes(root + "/b.txt", "b");
  WriteAllBytes(root + "/c.txt", "c");
  TPfFaultScope fault([](TPfOp op, const std::string& path) {
    return op == TPfOp::RemoveTree && path.ends_with("stuck.txt") ? EBUSY : 0;
  });
  EXPECT_FALSE(DeleteFolderTree(root));
  EXPECT_TRUE(fs::exists(root + "/a/stuck.txt"));
  EXPECT_FALSE(fs::exists(root + "/b.txt"));
  EXPECT_FALSE(fs::exists(root + "/c.txt"));
}

// ---------------------------------------------------------------- names and paths

TEST(FileCtrl2, CleanFileName) {
  // Separators, colons, quotes, brackets, pipes, wildcards, control bytes and NUL are dropped, and
  // outer spaces are trimmed while inner ones stay. A result of "." or ".." becomes empty, but
  // "..." (from "./..") and "..x" are kept.
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {" Schl\xFC" "ssel: Haus/1 ", "Schl\xFC" "ssel Haus1"},
      {"a\\b:c/d\"e<f>g[h]i|j*k?l", "abcdefghijkl"},
      {std::string("x\x01\ty\0z", 6), "xyz"},
      {".", ""},
      {"..", ""},
      {" .. ", ""},
      {"./..", "..."},
      {"*.*", ""},
      {"..x", "..x"},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    std::string got = CleanFileName(c.in);
    EXPECT_EQ(got, c.out) << c.in;
  }
}

TEST(FileCtrl2, PathHelpers) {
  struct Case {
    std::string base, path, expected;
  };
  // A relative path gets the base in front, with a slash added when the base has none. Absolute
  // and empty paths stay as they are, and an empty base changes nothing.
  const Case cases[] = {
      {"/data", "System/Fields.csv", "/data/System/Fields.csv"},
      {"/data/", "Demo/", "/data/Demo/"},
      {"/data/", "/abs/x", "/abs/x"},
      {"", "rel", "rel"},
      {"/data/", "", ""},
  };
  for (const Case& c : cases) {
    std::string p = c.path;
    MakeAbsolutePath(c.base, p);
    EXPECT_EQ(p, c.expected);
  }
  // AddBackslash adds a slash only when none is at the end and leaves an empty string empty.
  // DelTrailingSlash removes only one trailing '/' or '\\'.
  std::string p = "/a";
  AddBackslash(p);
  EXPECT_EQ(p, "/a/");
  AddBackslash(p);
  EXPECT_EQ(p, "/a/");
  p.clear();
  AddBackslash(p);
  EXPECT_EQ(p, "");
  EXPECT_EQ(DelTrailingSlash("/a/"), "/a");
  EXPECT_EQ(DelTrailingSlash("C:\\x\\"), "C:\\x");
  EXPECT_EQ(DelTrailingSlash("/a//"), "/a/");
  EXPECT_EQ(DelTrailingSlash(""), "");
}
