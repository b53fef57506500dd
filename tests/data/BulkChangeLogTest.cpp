// The bulk tools' runs with the change log attached: moving a locking system and deleting
// persons change thousands of record lines in one run. Whatever shortcut the store takes
// to change them, the store file and the change log must come out byte for byte as the
// store has always written them: the lines rebuilt from their items, the log's entry of
// the one save with its checksum in the store's header.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "basic/DateClock.h"
#include "basic/Hex32Unit.h"
#include "basic/ValueString.h"
#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/MiniDBTestSupport.h"
#include "data/SHA1Unit.h"
#include "data/SampleDataUnit.h"
#include "data/StoreWriteUnit.h"
#include "data/TimeTravelUnit.h"
#include "data/UnitTR100.h"

namespace {

const double kNow = EncodeDateTime(2026, 3, 10, 12, 0, 0);
constexpr int32_t kUser = 3;

// The checksum the store's header gives the change log's entry (FNV-1a, 64 bits).
std::string EntryChecksum(const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char text[24];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(h));
  return text;
}

// A client's store on a pinned clock, opened with its change log hooked in (as the login
// leaves it), its history in the same folder.
struct TLoggedClient {
  TTempDir dir;
  TStation a{"A"};
  TTimebackLog log{&a.registry};
  THistory history{&a.registry};
  THistoryScope historyScope{history};

  TLoggedClient() { history.SetFolder(dir.Dir()); }
  ~TLoggedClient() { a->Close(); }
  bool Open() {
    if (!a.Open(dir)) return false;
    log.Setup(dir.Dir() + "TimeTravel/");
    log.CurrentUserID = [] { return kUser; };
    a->TimebackLog = &log;
    return a->MonthlyCopy();
  }
  std::string Store() const { return ReadAllBytes(dir.File("Data.ada")); }
  std::string Log() const { return ReadAllBytes(dir.Dir() + "TimeTravel/2026/2026-03.tbl"); }

  // What the locking-system tool does: every building, door, key, cylinder and group of
  // system `from` gets `to` ("" = none), class by class in ID order. The IDs changed.
  std::vector<int32_t> MoveSystem(int32_t from, const std::string& to) {
    std::vector<int32_t> changed;
    TBulkWrite run(*a.db);
    EXPECT_TRUE(run.Ok());
    for (int cls : {icBuilding, icDoor, icKey, icCylinder, icGroup}) {
      TItemList ids;
      a->ListClass(cls, ids);
      for (int32_t i = 0; i < ids.Count(); ++i)
        if (a->ReadKeySystem(ids.Get(i)) == from) changed.push_back(ids.Get(i));
    }
    for (int32_t id : changed) {
      if (to.empty()) {
        a->DeleteField(id, fkKeySystem);
      } else {
        a->SetField(id, fkKeySystem, to);
      }
    }
    EXPECT_EQ(run.Commit(), TBulkResult::Saved);
    return changed;
  }

  // What the deletion of persons does: every valid person that holds no piece is marked
  // deleted (links taken off both ways, remark removed) in one run.
  void DeletePersons() {
    std::set<int32_t> holders;
    for (int cls : {icKey, icKeyBunch}) {
      TItemList items;
      a->ListClassValid(cls, items);
      for (int32_t i = 0; i < items.Count(); ++i) {
        const TItemList persons = GetHoldingPersons(*a.db, items.Get(i));
        for (int32_t j = 0; j < persons.Count(); ++j) holders.insert(persons.Get(j));
      }
    }
    TBulkWrite run(*a.db);
    ASSERT_TRUE(run.Ok());
    TItemList persons;
    a->ListClassValid(icPerson, persons);
    for (int32_t i = 0; i < persons.Count(); ++i) {
      if (holders.count(persons.Get(i))) continue;
      ASSERT_TRUE(a->MarkDeleted(persons.Get(i)));
    }
    EXPECT_EQ(run.Commit(), TBulkResult::Saved);
  }
};

struct BulkChangeLog : ::testing::Test {
  TUtcZone zone;
  TFixedClock clock{kNow};
  TClockScope clockScope{clock};
  TScopedRecorder ui;

  // The change log after one save of `lines` (ID, line as saved), and the store's header
  // that names that entry.
  static std::string LogAfterOneSave(const std::vector<std::pair<int32_t, std::string>>& lines) {
    std::string text = "\x01\r\n";
    for (const auto& [id, line] : lines)
      text += DoubleToHex32(kNow) + ";" + std::to_string(id) + ";" + std::to_string(kUser) + "\t" +
              line + "\r\n";
    return text;
  }
  static std::string HeaderOf(const std::string& entry,
                              const std::vector<std::pair<int32_t, std::string>>& lines) {
    std::string ids;
    for (const auto& [id, line] : lines) ids += (ids.empty() ? "" : ";") + std::to_string(id);
    return "ChangeLogPending=2026-03|0|" + std::to_string(entry.size()) + "|" +
           EntryChecksum(entry) + "|" + DoubleToHex32(kNow) + "|" + std::to_string(kUser) + "|" +
           ids;
  }
};

std::string Ks(const std::string& code) { return "ks=" + ScrambleStr(code); }

}  // namespace

// Each line as stored, and the line the store writes back once its system (3) moved to 7
// and to none. A line whose items the store would write otherwise (a blank that splits an
// item, quotes that are not needed, a blank after a comma, text behind a closing quote) is
// written as its items: as it always was.
TEST_F(BulkChangeLog, MovingASystemWritesEachLineAndTheLogAsTheStoreAlwaysHas) {
  const struct {
    std::string stored, to7, toNone;
  } cases[] = {
      {"i=1,c=4,n=A," + Ks("3") + ",r=x", "i=1,c=4,n=A," + Ks("7") + ",r=x", "i=1,c=4,n=A,r=x"},
      {"i=2,c=6,KS=" + ScrambleStr("3") + ",pos=1", "i=2,c=6,KS=" + ScrambleStr("7") + ",pos=1",
       "i=2,c=6,pos=1"},
      {"i=3,c=4,\"n=a b\"," + Ks("3"), "i=3,c=4,\"n=a b\"," + Ks("7"), "i=3,c=4,\"n=a b\""},
      {"i=4,c=4,\"n=a\"\"b\"," + Ks("3") + ",l5=9;10",
       "i=4,c=4,\"n=a\"\"b\"," + Ks("7") + ",l5=9;10", "i=4,c=4,\"n=a\"\"b\",l5=9;10"},
      {"i=5,c=7,n=a b," + Ks("3"), "i=5,c=7,n=a,b," + Ks("7"), "i=5,c=7,n=a,b"},
      {"i=6,c=3, " + Ks("3"), "i=6,c=3," + Ks("7"), "i=6,c=3"},
      {"i=7,c=6,\"" + Ks("3") + "\",pos=2", "i=7,c=6," + Ks("7") + ",pos=2", "i=7,c=6,pos=2"},
      {"i=8,c=6," + Ks("3") + "," + Ks("5"), "i=8,c=6," + Ks("7") + "," + Ks("5"),
       "i=8,c=6," + Ks("5")},
      {"i=9,c=2," + Ks("3") + ",", "i=9,c=2," + Ks("7") + ",", "i=9,c=2,"},
      {"i=10,c=4,n=B," + Ks("5"), "i=10,c=4,n=B," + Ks("5"), "i=10,c=4,n=B," + Ks("5")},
      {"i=11,c=5,n=P," + Ks("3"), "i=11,c=5,n=P," + Ks("3"), "i=11,c=5,n=P," + Ks("3")},
      {"i=12,c=4," + Ks("3") + ",\"r=a,b\"", "i=12,c=4," + Ks("7") + ",\"r=a,b\"",
       "i=12,c=4,\"r=a,b\""},
      {"i=13,c=4,\"n=x\"y," + Ks("3"), "i=13,c=4,n=x,y," + Ks("7"), "i=13,c=4,n=x,y"},
      {"i=14,c=4,n=\xe4\xf6," + Ks("3") + ",r=\x7f~", "i=14,c=4,n=\xe4\xf6," + Ks("7") + ",r=\x7f~",
       "i=14,c=4,n=\xe4\xf6,r=\x7f~"},
  };
  // Logged class by class (buildings, doors, keys, cylinders, groups), each in ID order.
  const std::vector<int32_t> order{9, 6, 1, 3, 4, 12, 13, 14, 2, 7, 8, 5};
  for (bool none : {false, true}) {
    SCOPED_TRACE(none ? "to none" : "to 7");
    TLoggedClient client;
    std::vector<std::string> stored{"LastID=14"}, expected{"\x01", "LastID=14"};
    for (const auto& c : cases) {
      stored.push_back(c.stored);
      expected.push_back(none ? c.toNone : c.to7);
    }
    WriteStore(client.dir, stored);
    ASSERT_TRUE(client.Open());
    EXPECT_EQ(client.MoveSystem(3, none ? "" : "7"), order);
    std::vector<std::pair<int32_t, std::string>> logged;
    for (int32_t id : order) logged.emplace_back(id, expected[static_cast<size_t>(id) + 1]);
    const std::string entry = LogAfterOneSave(logged);
    EXPECT_EQ(client.Log(), entry);
    expected.push_back(HeaderOf(entry, logged));
    std::string file;
    for (const std::string& line : expected) file += line + "\r\n";
    EXPECT_EQ(client.Store(), file);
  }
}

// Deleting the persons that hold nothing takes their links (and the values on them) off
// both sides, drops their remark and marks them deleted; the building they belonged to is
// logged once, at its last change.
TEST_F(BulkChangeLog, DeletingPersonsWritesEachLineAndTheLogAsTheStoreAlwaysHas) {
  TLoggedClient client;
  WriteStore(client.dir, {"LastID=5", "i=1,c=2,n=Haus,l5=2;3;4,r=x",
                          "i=2,c=5,n=P2,r=" + ScrambleStr("alt") + ",l2=1",
                          "i=3,c=5,\"n=P 3\",l2=1,o1=x", "i=4,c=5,n=P 4,l2=1", "i=5,c=4,n=S"});
  ASSERT_TRUE(client.Open());
  client.DeletePersons();
  const std::vector<std::pair<int32_t, std::string>> logged{
      {2, "i=2,c=5,n=P2,v=0"},
      {3, "i=3,c=5,\"n=P 3\",v=0"},
      {1, "i=1,c=2,n=Haus,r=x"},
      {4, "i=4,c=5,n=P,4,v=0"},
  };
  const std::string entry = LogAfterOneSave(logged);
  EXPECT_EQ(client.Log(), entry);
  std::string file = "\x01\r\nLastID=5\r\n";
  for (int32_t id = 1; id <= 4; ++id)
    for (const auto& [at, line] : logged)
      if (at == id) file += line + "\r\n";
  file += "i=5,c=4,n=S\r\n" + HeaderOf(entry, logged) + "\r\n";
  EXPECT_EQ(client.Store(), file);
}

// The same on a generated client of 3,000 records: its largest system moved, then every
// person without holdings deleted. The digests are those of the files the store has
// always written for this client and clock.
TEST_F(BulkChangeLog, AGeneratedClientComesOutAsItAlwaysHas) {
  TLoggedClient client;
  {
    TStation maker("M");
    ASSERT_TRUE(maker.Open(client.dir));
    ASSERT_EQ(GenerateSampleClient(*maker.db, 3000, 1).Result, TBulkResult::Saved);
    maker->Close();
  }
  ASSERT_TRUE(client.Open());
  TMiniDB& db = *client.a.db;
  std::map<int32_t, int> counts;
  for (int32_t id = 1; id <= db.LastID; ++id)
    if (db.IsValid(id) && db.ReadKeySystem(id) > 0) ++counts[db.ReadKeySystem(id)];
  ASSERT_FALSE(counts.empty());
  int32_t largest = counts.begin()->first;
  for (const auto& [code, n] : counts)
    if (n > counts[largest]) largest = code;
  // A client of one system moves it to a code of its own.
  const int32_t other = counts.size() > 1 && largest == counts.begin()->first
                            ? counts.rbegin()->first
                        : counts.size() > 1 ? counts.begin()->first
                                            : largest + 1;
  EXPECT_GT(client.MoveSystem(largest, std::to_string(other)).size(), 1000u);
  client.DeletePersons();
  const std::string store = client.Store(), changes = client.Log();
  EXPECT_EQ(SHA1ToHex(SHA1OfBytes(store)), "235f29d908727c6f7d612e0dca43432513ea91d6");
  EXPECT_EQ(SHA1ToHex(SHA1OfBytes(changes)), "dac6bde1146a3e9c77dd850bbc600ea26df56a7d");
}
