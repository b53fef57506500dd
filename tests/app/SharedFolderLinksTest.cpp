// A data folder that every account of the machine may write, as a root installation makes
// it: one account plants links there under the names of the files the program writes, then
// another account and root work on the data (log in, book, change, a bulk run, a backup,
// log out). Nothing outside the folder changes, and each refusal is said, naming the file.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/BackupUnit.h"
#include "app/LoginTestSupport.h"
#include "basic/DateClock.h"
#include "basic/MsgDlgUnit.h"
#include "data/ClientSessionUnit.h"
#include "data/SampleDataUnit.h"
#include "data/TransferUnit.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kPlanter = 47171;  // plants the links
constexpr unsigned kWorker = 47172;   // works on the data after that, as root does

// A root installation's data folder and program folder, with a store that root has used
// once, and a folder of the worker's own with a file nobody else may write.
struct TSharedInstall {
  TLoginEnv env;
  int32_t key = 0, person = 0, cabinet = 0;
  std::string home = env.dir.Dir() + "home/";
  std::string out = env.dir.Dir() + "out/";
  int runs = 0;
  mode_t oldMask = umask(0);  // the installation's folders are every account's

  TSharedInstall() {
    chmod(env.dir.Dir().c_str(), 0755);
    chmod(env.Prog().c_str(), 0755);
    chmod(env.Data().c_str(), 0777);
    SetHistory(nullptr);  // the session's own history, as in the program
    {
      TStoreMaker maker(env.Data());
      key = maker.db.NewNamedRecord(icKey, "Haupt 1", "");
      person = maker.db.NewNamedRecord(icPerson, "Anna", "");
      cabinet = maker.db.NewNamedRecord(icCabinet, "Schrank", "");
      maker.db.SetField(key, fkStock, "50");
      maker.db.SetField(key, fkTotal, "50");
      maker.db.AddLinkBoth(key, cabinet, icCabinet, icKey);
      maker.db.Commit();
    }
    for (const std::string& folder : {home, out}) fs::create_directories(folder);
    // The worker's own store: what a planted link would have the program take as the shared
    // one and save into.
    WriteAllBytes(Secret(), ReadAllBytes(env.Data() + "Data.ada"));
    chown(home.c_str(), kWorker, kWorker);
    chown(Secret().c_str(), kWorker, kWorker);
    chmod(home.c_str(), 0700);
    chmod(Secret().c_str(), 0600);
  }
  ~TSharedInstall() { umask(oldMask); }

  std::string Secret() const { return home + "secret.ada"; }

  // Logs in as `uid`, books, changes, runs a bulk tool, makes a backup and logs out, in a
  // process of that account; the errors said, one a line.
  std::string Work(unsigned uid) {
    const std::string said = out + "said" + std::to_string(++runs);
    const std::string own = env.dir.Dir() + "account" + std::to_string(runs) + "/";
    fs::create_directories(own);
    chown(own.c_str(), uid, uid);
    chmod(out.c_str(), 0777);
    const int code = ExitCodeAsAccount(uid, [&] {
      setenv("XDG_CONFIG_HOME", own.c_str(), 1);
      setenv("TESSARO_REGISTRY_ROOT", own.c_str(), 1);
      TFixedClock clock(EncodeDateTime(2026, 12, 12, 10, 0, 0));
      TClockScope clockScope(clock);
      if (OpenDataStore()) {
        CompleteLogin(CheckLogin(*SessionDB(), "", ""), "");
        AfterLogin();
        TTransferRecord issue;
        issue.Kind = tkIssue;
        issue.KeyId = key;
        issue.Keys.Add(key);
        issue.Quantity = 1;
        issue.QuantityLimit = 99;
        issue.NegativeStockAllowed = true;
        SetTransferOwners(*SessionDB(), issue, person, cabinet);
        BookTransfer(*SessionDB(), issue);
        SessionDB()->NewNamedRecord(icBuilding, "Neubau", "");
        TSampleRequest request;
        request.Class = icDoor;
        request.Count = 3;
        const TSampleOutcome run = GenerateSampleRecords(*SessionDB(), request, 7, {});
        if (!run.Began) TellBulkRefused(*SessionDB(), run.Blocking);
        ApplyBackupQuestionAnswer(BackupSettings(), mrYes, true);
        BackupNow1Click(LoginBackupEnvironment());
        DoLogout([] {});
      }
      std::string errors;
      for (const TRecordedMessage& m : env.ui.messages)
        if (m.kind == TMsgKind::Error) errors += m.text + "\n";
      WriteAllBytes(said, errors);
      return 0;
    });
    EXPECT_EQ(code, 0) << "account " << uid;
    return ReadAllBytes(said);
  }
};

TEST(SharedFolderLinks, NothingOutsideTheFolderChangesAndEachRefusalIsSaid) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: other accounts need root to take";
  struct Kind {
    const char* name;
    std::string planted;  // below the data folder
    bool folder;          // the link leads to the worker's folder, not to the file
    std::string said;     // what the refusal says ("": the planted path)
  };
  const Kind kinds[] = {
      {"history year file", "Log2026.alg", false, ""},
      {"change log", "TimeTravel/2026/2026-12.tbl", false, ""},
      {"folder of the change log", "TimeTravel", true, ""},
      {"record locks", "Data.wpi", false, ""},
      {"data folder's settings", "Tessaro.ini", false, ""},
      {"store", "Data.ada", false, ""},
      {"write reservation", "Data.wpf", false, ""},
      {"history copy of the backup", "Backup/Log2026.alg", false, BackupMainText(8)},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    TSharedInstall install;
    // Root has worked here before: every file the program keeps is there.
    ASSERT_EQ(install.Work(0), "");
    const std::string planted = install.env.Data() + kind.planted;
    const std::string target = kind.folder ? install.home : install.Secret();
    ASSERT_EQ(ExitCodeAsAccount(kPlanter,
                                [&] {
                                  if (kind.folder)
                                    return rename(planted.c_str(), (planted + ".old").c_str());
                                  return unlink(planted.c_str());
                                }),
              0)
        << "the folder is every account's";
    ASSERT_EQ(ExitCodeAsAccount(kPlanter, [&] { return symlink(target.c_str(), planted.c_str()); }),
              0);
    const auto before = FolderSnapshot(install.home);
    for (const unsigned uid : {kWorker, 0u}) {
      SCOPED_TRACE(uid == 0 ? "root" : "another account");
      const std::string said = install.Work(uid);
      EXPECT_EQ(FolderSnapshot(install.home), before);
      EXPECT_TRUE(fs::is_symlink(planted));
      EXPECT_EQ(fs::read_symlink(planted).string(), target);
      EXPECT_NE(said.find(kind.said.empty() ? planted : kind.said), std::string::npos) << "said:\n"
                                                                                       << said;
    }
  }
}

}  // namespace
