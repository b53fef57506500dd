// Stations killed at the worst moment and stations writing without a pause: a booking on
// disk always gets its one history line, and a station waiting for the reservation gets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <new>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "basic/DateClock.h"
#include "basic/FileCtrl2.h"
#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/MiniDBTestSupport.h"
#include "data/StoreWriteUnit.h"
#include "data/TransferUnit.h"
#include "data/UnitTR100.h"
#include "platform/PlatformFiles.h"

namespace {

constexpr int32_t kKey = 1;
constexpr int32_t kPerson = 2;
constexpr int32_t kCabinet = 3;

// A station with its history on the shared folder.
struct TBooker : TStation {
  THistory history{&registry};
  explicit TBooker(const std::string& key) : TStation(key) {}
  bool Open(const TTempDir& dir) {
    history.SetFolder(dir.Dir());
    return TStation::Open(dir);
  }
  TTransferResult Issue(int32_t quantity) {
    THistoryScope scope(history);
    TTransferRecord r;
    r.Kind = tkIssue;
    r.KeyId = kKey;
    r.Keys.Add(kKey);
    r.Quantity = quantity;
    r.QuantityLimit = 999;
    r.NegativeStockAllowed = true;
    SetTransferOwners(*db, r, kPerson, kCabinet);
    return BookTransfer(*db, r);
  }
};

struct StoreUnderLoad : ::testing::Test {
  TTempDir dir;
  TScopedRecorder ui;

  void SetUp() override {
    TStation setup("setup");
    ASSERT_TRUE(setup.Open(dir));
    ASSERT_EQ(setup->NewNamedRecord(icKey, "Haupt 1", ""), kKey);
    ASSERT_EQ(setup->NewNamedRecord(icPerson, "Anna", ""), kPerson);
    ASSERT_EQ(setup->NewNamedRecord(icCabinet, "Schrank", ""), kCabinet);
    setup->SetField(kKey, fkStock, "1000");
    setup->SetField(kKey, fkTotal, "1000");
    setup->AddLinkBoth(kKey, kCabinet, icCabinet, icKey);
    ASSERT_TRUE(setup->Commit());
  }
  // The history's booking lines of every year file.
  std::vector<std::string> Bookings() const {
    std::vector<TListedFile> files;
    ListFiles(dir.Dir(), "*.alg", files);
    std::vector<std::string> found;
    for (const TListedFile& f : files) {
      std::vector<std::string> lines;
      LoadTextFile(f.name, lines);
      for (const std::string& line : lines)
        if (line.rfind("a=Trans", 0) == 0) found.push_back(line);
    }
    return found;
  }
  std::string Stock() {
    TStation reader("reader");
    EXPECT_TRUE(reader.Open(dir));
    return reader->GetField(kKey, fkStock);
  }
};

// Killed after the booking's save, before its history line: the next station that opens
// the store for writing appends the line, once, and later bookings do not double it.
TEST_F(StoreUnderLoad, AKillBetweenTheSaveAndTheHistoryLineLosesNoLine) {
  const std::string store = dir.File("Data.ada");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    alarm(60);
    TBooker victim("victim");
    if (!victim.Open(dir)) _exit(2);
    // The moment the history file is touched after the save, the station dies.
    TPfFaultScope kill([&](TPfOp op, const std::string& path) {
      if (op == TPfOp::Open && path.ends_with(".alg") &&
          ReadAllBytes(store).find("PendingHistory") != std::string::npos)
        _exit(9);
      return 0;
    });
    victim.Issue(3);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(WaitPidWithDeadline(child, &status), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9) << "the child must die between save and history";
  ASSERT_EQ(Stock(), "997");  // the booking is on disk
  EXPECT_TRUE(Bookings().empty());

  // What opening the store for writing does.
  TBooker next("next");
  ASSERT_TRUE(next.Open(dir));
  for (int round = 0; round < 2; ++round) {
    TStoreWrite write(*next.db, {});
    ASSERT_TRUE(write.Ok());
    THistoryScope scope(next.history);
    EXPECT_TRUE(SettlePendingHistory(*next.db));
  }
  ASSERT_EQ(Bookings().size(), 1u);
  EXPECT_NE(Bookings()[0].find("cnt=3"), std::string::npos);

  ASSERT_EQ(next.Issue(1), TTransferResult::Booked);
  ASSERT_EQ(Bookings().size(), 2u);
  EXPECT_NE(Bookings()[1].find("cnt=1"), std::string::npos);
}

// A buffered history keeps its lines in memory for a while. The next booking finds the
// last one's lines missing from the file, but they wait in this station's own log: they
// are written once, not a second time by the check.
TEST_F(StoreUnderLoad, ALineWaitingInTheStationsLogIsNotWrittenTwice) {
  TBooker a("a");
  ASSERT_TRUE(a.Open(dir));
  a.history.SetBuffered(true);
  ASSERT_EQ(a.Issue(1), TTransferResult::Booked);
  ASSERT_EQ(a.Issue(2), TTransferResult::Booked);
  EXPECT_TRUE(Bookings().empty());  // both wait in memory
  ASSERT_TRUE(a.history.Log().Flush(true));
  ASSERT_EQ(Bookings().size(), 2u);
  EXPECT_NE(Bookings()[0].find("cnt=1"), std::string::npos);
  EXPECT_NE(Bookings()[1].find("cnt=2"), std::string::npos);

  // Unbuffered again: each booking's lines are in the file, and another station that
  // books in between is checked as before.
  a.history.SetBuffered(false);
  TBooker b("b");
  ASSERT_TRUE(b.Open(dir));
  ASSERT_EQ(a.Issue(3), TTransferResult::Booked);
  ASSERT_EQ(b.Issue(4), TTransferResult::Booked);
  ASSERT_EQ(a.Issue(5), TTransferResult::Booked);
  EXPECT_EQ(Bookings().size(), 5u);
}

// One process writes without a pause; another books again and again. The reservation's
// queue takes them in turns: each station gets a fair share of the writes while both
// want to write, and neither waits longer than a write or two of the other. Without the
// queue the booker only gets in when one of its attempts, 300 ms apart, meets the short gap
// between two writes of the other: its share falls to almost nothing, and the other
// writes dozens of times while it waits. Waits are counted in the other station's writes,
// not in time, so a loaded machine's slow disk changes nothing.
TEST_F(StoreUnderLoad, AStationWritingWithoutAPauseStarvesNobody) {
  // In turns, a station waits for about one write of the other; a few allow for scheduling.
  constexpr int kFewTurns = 4;
  // Counted by both processes once the booker has begun.
  struct TShared {
    std::atomic<bool> counting{false};
    std::atomic<int64_t> hogWrites{0};
    std::atomic<int64_t> bookings{0};
    std::atomic<int64_t> hogLongestWait{0};  // bookings between two writes of the hog
    std::atomic<int64_t> hogLongWaits{0};    // gaps of more than kFewTurns bookings
  };
  void* mem =
      mmap(nullptr, sizeof(TShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  TShared* shared = new (mem) TShared;
  // Both stations open the store first; then the hog starts writing.
  int ready[2], start[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(start), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    close(start[1]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    alarm(300);
    TStation hog("hog");
    hog.registry.SetSleeper([](int ms) { usleep(static_cast<useconds_t>(ms) * 1000); });
    if (!hog.Open(dir)) _exit(2);
    char go = 'G';
    if (write(ready[1], &go, 1) != 1 || read(start[0], &go, 1) != 1) _exit(2);
    int64_t bookingsAtLastWrite = 0;
    for (int n = 0;; ++n) {
      TStoreWrite write(*hog.db, {kPerson});
      if (!write.Ok()) continue;
      hog->SetField(kPerson, "r", std::to_string(n));
      if (!write.Commit() || !shared->counting) continue;
      const int64_t bookings = shared->bookings;
      ++shared->hogWrites;
      shared->hogLongestWait =
          std::max<int64_t>(shared->hogLongestWait, bookings - bookingsAtLastWrite);
      if (bookings - bookingsAtLastWrite > kFewTurns) ++shared->hogLongWaits;
      bookingsAtLastWrite = bookings;
    }
  }
  close(ready[1]);
  close(start[0]);
  char go = 0;
  ASSERT_EQ(read(ready[0], &go, 1), 1);
  close(ready[0]);
  TBooker booker("booker");
  booker.registry.SetSleeper([](int ms) { usleep(static_cast<useconds_t>(ms) * 1000); });
  ASSERT_TRUE(booker.Open(dir));
  ASSERT_EQ(write(start[1], &go, 1), 1);
  close(start[1]);
  constexpr int kRounds = 300;
  int booked = 0, rounds = 0;
  int64_t longestWait = 0;  // writes of the hog during one booking
  int longWaits = 0;        // bookings during which the hog wrote more than kFewTurns times
  // Without the queue a round may take the whole waiting time: a limit for that case.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  shared->counting = true;
  for (; rounds < kRounds && std::chrono::steady_clock::now() < end; ++rounds) {
    const int64_t before = shared->hogWrites;
    if (booker.Issue(1) == TTransferResult::Booked) {
      ++booked;
      ++shared->bookings;
    }
    longestWait = std::max<int64_t>(longestWait, shared->hogWrites - before);
    if (shared->hogWrites - before > kFewTurns) ++longWaits;
  }
  shared->counting = false;
  const int64_t hogWrites = shared->hogWrites;
  const int64_t hogLongestWait = shared->hogLongestWait;
  const int64_t hogLongWaits = shared->hogLongWaits;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  munmap(mem, sizeof(TShared));

  EXPECT_EQ(booked, rounds);
  // In turns each station's share of the writes is about one half; a fifth leaves room
  // for the booker's work outside the reservation.
  const double share = static_cast<double>(booked) / static_cast<double>(booked + hogWrites);
  EXPECT_GE(share, 0.2) << booked << " bookings against " << hogWrites << " writes";
  EXPECT_GE(1 - share, 0.2) << booked << " bookings against " << hogWrites << " writes";
  // Neither waits longer than a few writes of the other. A booking also works outside the
  // reservation, where a loaded machine may set it aside while the other writes on: now and
  // then a round sees a few writes more, never the dozens a starved station waits.
  EXPECT_LE(longWaits, rounds / 50)
      << longestWait << " writes of the other station in the longest booking";
  EXPECT_LE(hogLongWaits, hogWrites / 50) << hogLongestWait << " bookings in the longest gap";
  EXPECT_LE(longestWait, 3 * kFewTurns) << "writes of the other station during one booking";
  EXPECT_LE(hogLongestWait, 3 * kFewTurns) << "bookings between two writes of the other station";
  EXPECT_EQ(Stock(), std::to_string(1000 - booked));
  EXPECT_EQ(Bookings().size(), static_cast<size_t>(booked));
}

}  // namespace
