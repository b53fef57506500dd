// Restoring the store from a copy: what the copy is behind, the restored store put in
// place, and the completion at the next opening (time travel afresh from the restored
// store, receipt numbers and IDs after the highest handed out).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "MiniDBTestSupport.h"
#include "basic/DateClock.h"
#include "basic/Hex32Unit.h"
#include "basic/ValueString.h"
#include "data/StockUnit.h"
#include "data/StoreRestoreUnit.h"
#include "data/TimeTravelUnit.h"
#include "data/UnitTR100.h"
#include "platform/PlatformFiles.h"

namespace {

const double kMarch10 = EncodeDateTime(2026, 3, 10, 12, 0, 0);
const double kApril2 = EncodeDateTime(2026, 4, 2, 8, 30, 0);
const double kMinute = 1.0 / 1440;

bool Exists(const std::string& file) { return std::filesystem::exists(file); }

// A workstation on the shared folder whose store logs its changes, opened as the login
// opens it in normal operation.
struct TLogged {
  TStation station;
  TTimebackLog log;
  std::string folder;

  TLogged(const TTempDir& dir, const std::string& key)
      : station(key), log(&station.registry), folder(dir.Dir() + "TimeTravel/") {
    log.Setup(folder);
  }
  ~TLogged() { station->Close(); }
  // `logged` false: a store without a change log (no month copies are made).
  bool Open(const TTempDir& dir, bool logged = true) {
    if (!station.Open(dir)) return false;
    if (!logged) return true;
    station->TimebackLog = &log;
    CompleteStoreRestore(*station.db, log);
    return station->MonthlyCopy();
  }
  TMiniDB* operator->() { return station.db.get(); }
  TMiniDB& db() { return *station.db; }
  std::string Copy(const std::string& period) const {
    return folder + period.substr(0, 4) + "/" + period + ".ada";
  }
};

// The store as the month's copy shows it at `moment` (UTC).
struct TPast {
  TStation station{"past"};
  TPast(const std::string& copy, double moment) {
    EXPECT_TRUE(station->OpenFile(copy, "Tessaro"));
    station->ReplayChanges(true, nullptr, nullptr, moment);
  }
  TMiniDB* operator->() { return station.db.get(); }
};

}  // namespace

// The question's facts: when the copy's content was saved (the last save its change-log
// header names, else the file's time) and what the log recorded after it.
TEST(StoreRestore, ACopyTellsItsAgeAndWhatTheLogRecordedAfterIt) {
  TTempDir dir;
  TFixedClock clock(kMarch10);
  TClockScope clockScope(clock);
  int32_t key, later;
  {
    TLogged a(dir, "A");
    ASSERT_TRUE(a.Open(dir));
    key = a->NewNamedRecord(icKey, "Tor", "");
    ASSERT_EQ(NextFormSeqNo(a.db(), true), "0001");
    ASSERT_TRUE(a->Commit());
    std::filesystem::copy_file(dir.File("Data.ada"), dir.File("copy.ada"));
    // Three saves after the copy: a receipt number, a change, a new record.
    clock.Advance(kMinute);
    ASSERT_EQ(NextFormSeqNo(a.db(), true), "0002");
    clock.Advance(kMinute);
    a->SetField(key, "r", "neu");
    ASSERT_TRUE(a->Commit());
    clock.Advance(kMinute);
    later = a->NewNamedRecord(icKey, "Neu", "");
    ASSERT_TRUE(a->Commit());
  }
  const TStoreCopyFacts facts = InspectStoreCopy(dir.File("copy.ada"), dir.Dir() + "TimeTravel/");
  EXPECT_EQ(facts.savedUtc, kMarch10);
  EXPECT_EQ(facts.newerChanges, 3);
  EXPECT_EQ(facts.highestReceiptNo, 2);
  EXPECT_EQ(facts.highestID, later);
  EXPECT_GT(later, key);
  EXPECT_TRUE(facts.monthCopies);

  // Nothing after the store itself; a log of earlier months only.
  EXPECT_EQ(InspectStoreCopy(dir.File("Data.ada"), dir.Dir() + "TimeTravel/").newerChanges, 0);
  TStoreCopyFacts afterApril;
  ScanChangesAfter(dir.Dir() + "TimeTravel/", kApril2, afterApril);
  EXPECT_EQ(afterApril.newerChanges, 0);

  // A copy without a change-log header is as old as its file; without a time-travel
  // folder nothing is known of what came after.
  WriteStore(dir, {"LastID=1", "FileTitle=", "AppName=Tessaro", "AppOptions=", "i=1,c=4"},
             "plain.ada");
  const std::int64_t seconds = 1700000000;
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.File("plain.ada").c_str(), times, 0), 0);
  const TStoreCopyFacts plain = InspectStoreCopy(dir.File("plain.ada"), dir.Dir() + "none/");
  EXPECT_DOUBLE_EQ(plain.savedUtc, 25569.0 + seconds / 86400.0);
  EXPECT_EQ(plain.newerChanges, -1);
  EXPECT_FALSE(plain.monthCopies);
  // Not a store: no age, and nothing is put in the store's place.
  WriteAllBytes(dir.File("text.ada"), "LastID=1\r\n");
  EXPECT_EQ(StoreCopySavedTime(dir.File("text.ada")), 0);
  EXPECT_FALSE(RestoreStoreFromCopy(dir.File("text.ada"), dir.File("Data-X.ada"), facts));
  EXPECT_FALSE(Exists(dir.File("Data-X.ada")));
}

// Backup, changes (a receipt number drawn, a key changed, a record made), the store lost,
// restored from the backup, then a change after the restore. Time travel shows each moment
// as it was: before the restore the lost changes, after it the backup's state plus what
// came since. Receipt numbers and IDs go on after those the lost changes handed out.
TEST(StoreRestore, TimeTravelStartsAfreshFromTheRestoredStore) {
  struct TCase {
    const char* what;
    bool logged;       // the stations keep a change log (month copies exist)
    double restoreAt;  // when the restore happens
  };
  const TCase cases[] = {
      {"restored in the month of the changes", true, kMarch10 + 10 * kMinute},
      {"restored in a later month that has no copy yet", true, kApril2},
      {"no change log: the copy is put in place as it is", false, kMarch10 + 10 * kMinute},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir dir;
    TScopedRecorder ui;
    TFixedClock clock(kMarch10);
    TClockScope clockScope(clock);
    int32_t key, lost;
    {
      TLogged a(dir, "A");
      ASSERT_TRUE(a.Open(dir, c.logged));
      key = a->NewNamedRecord(icKey, "Alt", "");
      ASSERT_TRUE(a->Commit());
      std::filesystem::copy_file(dir.File("Data.ada"), dir.File("backup.ada"));
      clock.Advance(kMinute);
      a->SetField(key, "n", "Verloren");
      ASSERT_TRUE(a->Commit());
      ASSERT_EQ(NextFormSeqNo(a.db(), true), "0001");
      lost = a->NewNamedRecord(icKey, "Weg", "");
      ASSERT_TRUE(a->Commit());
    }
    const std::string backup = ReadAllBytes(dir.File("backup.ada"));
    std::filesystem::remove(dir.File("Data.ada"));
    std::filesystem::remove(dir.File("Data.ada.bak"));

    clock.Set(c.restoreAt);
    const TStoreCopyFacts facts =
        InspectStoreCopy(dir.File("backup.ada"), dir.Dir() + "TimeTravel/");
    ASSERT_TRUE(RestoreStoreFromCopy(dir.File("backup.ada"), dir.File("Data.ada"), facts));
    EXPECT_EQ(ReadAllBytes(dir.File("backup.ada")), backup);  // the copy stays
    if (!c.logged) {
      EXPECT_EQ(ReadAllBytes(dir.File("Data.ada")), backup);
    }
    TLogged b(dir, "B");
    ASSERT_TRUE(b.Open(dir));
    EXPECT_EQ(b->GetName(key), "Alt");
    EXPECT_FALSE(b->HasRecord(lost));
    EXPECT_EQ(b->GetHeaderValue(kRestorePendingHeader), "");
    clock.Advance(kMinute);
    const int32_t made = b->NewNamedRecord(icKey, "Danach", "");
    ASSERT_TRUE(b->Commit());
    if (c.logged) {
      // Never handed out twice: neither the receipt number nor the ID of the lost record.
      EXPECT_GT(made, lost);
      EXPECT_EQ(NextFormSeqNo(b.db(), false), "0002");
    }
    const std::string month = TimebackPeriod(c.restoreAt);
    const std::string copy = b.Copy(month);
    ASSERT_TRUE(Exists(copy));
    {
      TPast after(copy, c.restoreAt + 2 * kMinute);
      EXPECT_EQ(after->GetName(key), "Alt");
      EXPECT_FALSE(after->HasRecord(lost));
      EXPECT_EQ(after->GetName(made), "Danach");
    }
    {
      TPast restored(copy, c.restoreAt + kMinute / 2);
      EXPECT_EQ(restored->GetName(key), "Alt");
      EXPECT_FALSE(restored->HasRecord(made));
    }
    if (c.logged) {
      // Just before the restore: the changes it dropped, as they were.
      TPast before(copy, c.restoreAt - kMinute / 2);
      EXPECT_EQ(before->GetName(key), "Verloren");
      EXPECT_EQ(before->GetName(lost), "Weg");
    }
    EXPECT_TRUE(ui.messages.empty()) << ui.AllText();
  }
}

// A completion whose save fails leaves the restore pending, the store file as it was; the
// next opening completes it, and the second restore line changes nothing.
TEST(StoreRestore, ACompletionThatCannotBeSavedIsDoneAgainAtTheNextOpening) {
  TTempDir dir;
  TFixedClock clock(kMarch10);
  TClockScope clockScope(clock);
  int32_t key;
  {
    TLogged a(dir, "A");
    ASSERT_TRUE(a.Open(dir));
    key = a->NewNamedRecord(icKey, "Alt", "");
    ASSERT_EQ(NextFormSeqNo(a.db(), true), "0001");
    ASSERT_TRUE(a->Commit());
    std::filesystem::copy_file(dir.File("Data.ada"), dir.File("backup.ada"));
    clock.Advance(kMinute);
    ASSERT_EQ(NextFormSeqNo(a.db(), true), "0002");
    a->SetField(key, "n", "Verloren");
    ASSERT_TRUE(a->Commit());
  }
  std::filesystem::remove(dir.File("Data.ada"));
  clock.Advance(kMinute);
  const TStoreCopyFacts facts = InspectStoreCopy(dir.File("backup.ada"), dir.Dir() + "TimeTravel/");
  ASSERT_TRUE(RestoreStoreFromCopy(dir.File("backup.ada"), dir.File("Data.ada"), facts));
  const std::string restored = ReadAllBytes(dir.File("Data.ada"));
  {
    TScopedRecorder ui;
    TLogged b(dir, "B");
    ASSERT_TRUE(b.station.Open(dir));
    b->TimebackLog = &b.log;
    const std::string storeTemp = dir.Dir() + "~";
    TPfFaultScope fault([&](TPfOp op, const std::string& path) {
      return op == TPfOp::Rename && path.rfind(storeTemp, 0) == 0 ? EIO : 0;
    });
    EXPECT_FALSE(CompleteStoreRestore(b.db(), b.log));
    EXPECT_FALSE(ui.messages.empty());
    EXPECT_NE(b->GetHeaderValue(kRestorePendingHeader), "");
    EXPECT_EQ(NextFormSeqNo(b.db(), false), "0002");
  }
  EXPECT_EQ(ReadAllBytes(dir.File("Data.ada")), restored);

  clock.Advance(kMinute);
  TLogged c(dir, "C");
  ASSERT_TRUE(c.Open(dir));
  EXPECT_EQ(c->GetHeaderValue(kRestorePendingHeader), "");
  EXPECT_EQ(NextFormSeqNo(c.db(), false), "0003");
  TPast now(c.Copy("2026-03"), kMarch10 + 10 * kMinute);
  EXPECT_EQ(now->GetName(key), "Alt");
  EXPECT_EQ(now->ReadLineField(now->FindOrCreateSingleton(false), "FormSeqNo"), "2");
}
