// A restore from a backup as a user meets it at the opening of the data: a backup, three
// keys issued with receipts, the store and its ".bak" gone, the program started again and
// "Wiederherstellen" chosen. The question names the copy's age and the three issues it
// lacks; the store is the backup's; the next receipt continues after the three; time
// travel shows the three issues before the restore and the restored store plus what came
// since after it; the change log lists what the restore changed.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LoginTestSupport.h"
#include "app/BackupUnit.h"
#include "basic/DateClock.h"
#include "data/ChangeLogRowsUnit.h"
#include "data/ClientSessionUnit.h"
#include "data/HolderUnit.h"
#include "data/StockUnit.h"
#include "data/TimeTravelUnit.h"
#include "data/TransferUnit.h"

namespace {

const double kMarch10 = EncodeDateTime(2026, 3, 10, 9, 0, 0);
const double kMarch20 = EncodeDateTime(2026, 3, 20, 9, 0, 0);
const double kMinute = 1.0 / 1440;

// One key issued from the cabinet to the person, due back on 12 March; the receipt number
// drawn.
std::string Issue(TMiniDB& db, int32_t key, int32_t cabinet, int32_t person) {
  TTransferRecord r;
  r.Kind = tkIssue;
  r.KeyId = key;
  r.OldOwner = {okCabinet, cabinet};
  r.NewOwner = {okPerson, person};
  r.Quantity = 1;
  r.Deadline = PackDate(2026, 3, 12);
  r.DrawReceiptNo = true;
  std::string drawn;
  EXPECT_EQ(BookTransfer(db, r, &drawn), TTransferResult::Booked);
  return drawn;
}

// The receipt numbers of the key's holdings by the person, in their order.
std::vector<std::string> HeldReceipts(const TMiniDB& db, int32_t key, int32_t person) {
  std::vector<std::string> receipts;
  for (const THolderEntry& e : LoadHolderRecs(db, key, false))
    if (e.Kind == okPerson && e.HolderId == person) receipts.push_back(e.ReceiptNo);
  return receipts;
}

// What a time-travel instance for `moment` shows: started as the program starts it, and
// opened with the arguments it gets.
std::vector<std::string> TimeTravelArgsFor(double moment) {
  std::vector<std::string> args;
  TTimeTravelStart how;
  how.start = [&args](const std::vector<std::string>& a) {
    args = a;
    return true;
  };
  EXPECT_EQ(StartTimeTravel(*SessionDB(), "", moment, how), tbOk);
  return args;
}

// Closes the client's data as a logout does; the next opening stays this workstation's
// (its reservations and station key).
void CloseData(TLoginEnv& env) {
  ResetLoginState();
  LoginState().Registry = &env.registry;
  LoginState().StationKey = "alice@pc1";
}

}  // namespace

TEST(RestoreEndToEnd, ABackupThreeIssuesTheStoreLostAndRestored) {
  TFixedClock clock(kMarch10);
  TClockScope clockScope(clock);
  TLoginEnv env;
  const std::string d = env.Data();
  ASSERT_TRUE(OpenDataStore());
  int32_t person, cabinet, key;
  {
    TMiniDB& db = *SessionDB();
    person = db.NewNamedRecord(icPerson, "Erika Muster", "");
    cabinet = db.NewNamedRecord(icCabinet, "Schrank 1", "");
    key = db.NewNamedRecord(icKey, "Haupttor", "");
    db.SetField(key, fkStock, "5");
    db.SetField(key, fkTotal, "5");
    db.AddLinkBoth(key, cabinet, icCabinet, icKey);
    ASSERT_TRUE(db.Commit());
  }
  const double lastChangeBeforeBackup = kMarch10;
  clock.Advance(kMinute);
  std::string backup;
  ASSERT_TRUE(BackupDatabase(LoginBackupEnvironment(), d + "Backup/", true, &backup));
  for (const char* expected : {"0001", "0002", "0003"}) {
    clock.Advance(kMinute);
    EXPECT_EQ(Issue(*SessionDB(), key, cabinet, person), expected);
  }
  const double afterTheIssues = clock.NowUTC() + kMinute / 2;
  CloseData(env);

  // The store and its ".bak" are moved away; the next start finds the backup.
  PfMakeFolders(env.dir.Dir() + "away/");
  ASSERT_EQ(PfRename(d + "Data.ada", env.dir.Dir() + "away/Data.ada"), 0);
  ASSERT_EQ(PfRename(d + "Data.ada.bak", env.dir.Dir() + "away/Data.ada.bak"), 0);
  clock.Set(kMarch20);
  env.ui.Clear();
  env.ui.answers = {1};  // "Wiederherstellen"
  ASSERT_TRUE(OpenDataStore());
  ASSERT_EQ(env.ui.questions.size(), 1u);
  const std::string& question = env.ui.questions[0];
  const double local = UtcToLocal(lastChangeBeforeBackup);
  const TDateTimeParts t = DecodeDateTime(local);
  char time[8];
  std::snprintf(time, sizeof time, "%02d:%02d", t.hour, t.minute);
  EXPECT_NE(question.find(backup), std::string::npos) << question;
  EXPECT_NE(question.find(LoginTextFmt(116, PackedDateToStr(DateTimeToPacked(local)) + " " + time)),
            std::string::npos)
      << question;
  EXPECT_NE(question.find(LoginTextFmt(117, "3")), std::string::npos) << question;

  // The backup's state; the receipt numbers go on after the three.
  {
    TMiniDB& db = *SessionDB();
    EXPECT_TRUE(HeldReceipts(db, key, person).empty());
    EXPECT_EQ(db.GetField(key, fkStock), "5");
    EXPECT_EQ(NextFormSeqNo(db, false), "0004");
  }
  clock.Advance(kMinute);
  const double restoredAt = kMarch20;
  EXPECT_EQ(Issue(*SessionDB(), key, cabinet, person), "0004");
  EXPECT_EQ(HeldReceipts(*SessionDB(), key, person), (std::vector<std::string>{"0004"}));

  // The change log of the month lists the restore: the key's three holdings gone.
  TChangeList changes;
  ASSERT_EQ(RebuildChangeLogMonth(*SessionDB(), kMarch20, changes), clbOk);
  bool restoreListed = false;
  for (const TChangeEntry& e : changes)
    if (e.id == key && e.time == restoredAt) {
      TQStringList items;
      items.SetCommaText(e.text);
      restoreListed = items.IndexOfName("own_old") >= 0;
    }
  EXPECT_TRUE(restoreListed);

  const std::vector<std::string> before = TimeTravelArgsFor(afterTheIssues);
  const std::vector<std::string> after = TimeTravelArgsFor(kMarch20 + 2 * kMinute);
  const std::vector<std::string> justRestored = TimeTravelArgsFor(kMarch20 + kMinute / 2);
  CloseData(env);

  struct TCase {
    const char* what;
    const std::vector<std::string>& args;
    double moment;
    std::vector<std::string> held;
    const char* stock;
  };
  const TCase cases[] = {
      {"after the three issued, before the restore: the three held (overdue on 20 March)",
       before,
       afterTheIssues,
       {"0001", "0002", "0003"},
       "2"},
      {"right after the restore: the backup's state",
       justRestored,
       kMarch20 + kMinute / 2,
       {},
       "5"},
      {"after the key issued since the restore: that one alone",
       after,
       kMarch20 + 2 * kMinute,
       {"0004"},
       "4"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    env.commandLine.Init(c.args, env.Prog() + "Tessaro");
    env.state.TimeTravelMode = true;
    env.state.TimeTravelDate = c.moment;
    ASSERT_TRUE(OpenDataStore());
    TMiniDB& past = *SessionDB();
    EXPECT_TRUE(past.NoSave);
    EXPECT_EQ(HeldReceipts(past, key, person), c.held);
    EXPECT_EQ(past.GetField(key, fkStock), c.stock);
    for (const THolderEntry& e : LoadHolderRecs(past, key, false))
      EXPECT_EQ(e.Deadline, "2026-03-12");
    CloseData(env);
  }
}
