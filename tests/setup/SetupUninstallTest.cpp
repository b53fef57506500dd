/*
 * Tests uninstallation inside one process. Each test installs a small payload by running the
 * installer's commands and FinishInstallation, then starts the uninstaller that install wrote and
 * checks the home tree, the registry and the returned TUninstallResult. The fixed clock makes the
 * uninstall entry's name known in advance. home.Fresh() between the steps stands for a new
 * process, so Install must run before Uninstall, which reads its list from the uninstaller file.
 * The last tests call the helper functions directly: mode detection, key arguments, kept endings
 * and the settings file.
 */
#include "setup/SetupUninstallUnit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "basic/DateClock.h"
#include "basic/FileCtrl2.h"
#include "platform/RegistryStore.h"
#include "setup/NTSecurity.h"
#include "setup/SetupFormUnit.h"
#include "setup/SetupTestSupport.h"

namespace {

// The program's own registry key. Uninstall keeps it, and tests write values here to check that
// they survive.
const std::string kProgramKey = "\\SOFTWARE\\Merivan\\Tessaro";

class SetupUninstall : public ::testing::Test {
 protected:
  SetupUninstall() {
    // Fixed at 2024-05-06 07:08:09, the clock gives the entry name "Tessaro 2024-05-06 07.08.09"
    // returned by KeyName and the date 06.05.2024 in DisplayName.
    clock.Set(EncodeDateTime(2024, 5, 6, 7, 8, 9));
  }

  // One installation as the window runs it: path, files, uninst command, settings file.
  void Install(const std::vector<std::string>& extra = {},
               const std::vector<TPayloadFile>& extraFiles = {}) {
    // Starts from clean run state, so a second Install in the same test does not inherit the first
    // run's state, its created folders among it.
    home.Fresh();
    // All three are carried raw, so SaveLine writes no ComprLen. MakeInstaller appends their bytes
    // in the order of `files`, which is also the order of their save lines.
    const TPayloadFile program{"ELF program"}, help{"<html>"}, data{"sample store"};
    std::vector<std::string> commands = {kPathLine,
                                         SaveLine("*PgmPath*Tessaro", program, ",Mode=755"),
                                         SaveLine("*PgmPath*Help\\de\\index.html", help),
                                         SaveLine("*DataPath*Sample.ADA", data),
                                         "action=icon,lnk=*MyStartMenu*Tessaro.lnk,file=*PgmPath*Tessaro"};
    // Extra commands go after the icon and before the uninst command, which always comes last.
    commands.insert(commands.end(), extra.begin(), extra.end());
    commands.push_back("action=uninst,name=Tessaro,Publisher=Merivan");
    std::vector<TPayloadFile> files = {program, help, data};
    files.insert(files.end(), extraFiles.begin(), extraFiles.end());
    home.UseInstaller(home.MakeInstaller(commands, files));
    // Streaming errorText shows why the commands failed.
    ASSERT_TRUE(RunSetupCommands(false)) << SetupState().errorText;
    // The callback supplies the persons term, which appears as PersonsTerm=Mieter in Tessaro.ini.
    ASSERT_TRUE(FinishInstallation([] { return std::string("Mieter"); }));
  }

  // The installed uninstaller as the running program, in a new process.
  TUninstallResult Uninstall(const std::vector<std::string>& args = {}) {
    home.Fresh();
    // The installed uninstaller becomes the running program, so RunUninstall reads the list from
    // its own sections. With no arguments, the key name comes from the list's UninstallKey line.
    SetSelfFileName(home.Pgm() + "uninstall");
    return RunUninstall(args);
  }

  std::vector<std::string> ListOf(const std::string& uninstaller) {
    std::vector<std::string> list;
    // EXPECT and not ASSERT, so a missing list fails the test but still returns an empty vector to
    // the caller.
    EXPECT_TRUE(ReadUninstallListFrom(ReadAllBytes(uninstaller), list));
    return list;
  }

  std::string KeyName() const { return "Tessaro 2024-05-06 07.08.09"; }
  std::string UninstallKey() const { return std::string(kUninstallRegistryKey) + "\\" + KeyName(); }

  // Members are built in declaration order: the clock exists before clockScope binds it, and the
  // temporary home and registry outlive every step of a test.
  TFixedClock clock{0};
  TClockScope clockScope{clock};
  TUtcZone utc;
  TSetupHome home;
  TScopedRecorder ui;
};

TEST_F(SetupUninstall, TheListNamesWhatWasWrittenAndCreated) {
  Install();
  const std::string pgm = home.Pgm(), local = home.Home() + ".local/";
  const std::string menu = local + "share/applications/";
  // The expected order is the key, the language, the data path and Exec, then the files as written
  // (the uninstaller and the settings file last), then created folders with each child before its
  // parent, from the menu folder up to .local/. Backslashes in the commands come out as slashes.
  EXPECT_EQ(ListOf(pgm + "uninstall"),
            (std::vector<std::string>{
                "UninstallKey=" + KeyName(), "Lng=DE", "DataPath=" + pgm + "DemoData/",
                "Exec=" + pgm + "Tessaro", "file=" + pgm + "Tessaro", "file=" + pgm + "Help/de/index.html",
                "file=" + pgm + "DemoData/Sample.ADA", "file=" + menu + "Tessaro.desktop",
                "file=" + pgm + "uninstall", "file=" + menu + "Tessaro-uninstall.desktop",
                "file=" + pgm + "Tessaro.ini", "dir=" + menu, "dir=" + local + "share/",
                "dir=" + pgm + "Help/de/", "dir=" + pgm + "Help/", "dir=" + pgm + "DemoData/",
                "dir=" + pgm, "dir=" + local + "opt/", "dir=" + local}));
  // The uninstaller is the installer's image with its own sections.
  const std::string uninstaller = ReadAllBytes(pgm + "uninstall");
  // The uninstaller starts with the installer's image bytes.
  EXPECT_EQ(uninstaller.substr(0, TSetupHome::Image().size()), TSetupHome::Image());
  EXPECT_EQ(ParseSectionFile(uninstaller).status, TSectionsStatus::Sound);
  EXPECT_EQ(ModeOf(pgm + "uninstall"), 0755u);
  EXPECT_EQ(ReadAllBytes(pgm + "Tessaro.ini"), "Lng=DE\r\nPersonsTerm=Mieter\r\n");

  TRegistryStore store;
  TRegValue v;
  ASSERT_TRUE(store.ReadValue(TRegScope::User, UninstallKey(), "UninstallString", v));
  // The key argument is quoted because the entry name contains spaces.
  EXPECT_EQ(v.data, pgm + "uninstall /uninst \"UninstallKey=" + KeyName() + "\"");
  ASSERT_TRUE(store.ReadValue(TRegScope::User, UninstallKey(), "DisplayName", v));
  EXPECT_EQ(v.data, "Tessaro (Installation 06.05.2024)");
  EXPECT_TRUE(store.ReadValue(TRegScope::User, UninstallKey(), "Publisher", v));
  for (const char* name : {"NoModify", "NoRepair"}) {
    ASSERT_TRUE(store.ReadValue(TRegScope::User, UninstallKey(), name, v)) << name;
    EXPECT_EQ(v.type, TRegType::Integer) << name;
    EXPECT_EQ(v.data, "1") << name;
  }
  // Each argument of the menu entry's Exec line is quoted. The name is the German one because the
  // path line sets Lng=DE.
  EXPECT_NE(ReadAllBytes(menu + "Tessaro-uninstall.desktop")
                .find("Name=Tessaro entfernen\nExec=\"" + pgm + "uninstall\" \"/uninst\" \"UninstallKey=" +
                      KeyName() + "\"\n"),
            std::string::npos);
}

TEST_F(SetupUninstall, RemovesWhatItMadeAndKeepsData) {
  // The user's own things: a folder that existed before, a file in the program folder.
  std::filesystem::create_directories(home.Home() + ".local/state");
  Install();
  const std::string pgm = home.Pgm();
  // These files appear after installation: two in the data folder, plus a .ALG and a .bdb file
  // whose endings KeptOnUninstall accepts. Every one of them must survive.
  WriteAllBytes(pgm + "DemoData/Data.ada", "the user's records");
  WriteAllBytes(pgm + "DemoData/Data.wpi", "locks");
  WriteAllBytes(pgm + "Log2024.ALG", "history");
  WriteAllBytes(pgm + "Persons.bdb", "persons");
  TRegistryStore store;
  ASSERT_TRUE(store.WriteString(TRegScope::User, kProgramKey, "LastUser", "ANNA"));

  const TUninstallResult result = Uninstall();
  EXPECT_TRUE(result.listFound);
  EXPECT_TRUE(result.failed.empty());
  // Only folders that still hold kept files remain. The installed Sample.ADA stays as data, and
  // .local/state stays because it existed before and was never listed.
  EXPECT_EQ(TreeOf(home.Home()),
            (std::vector<std::string>{".local/", ".local/opt/", ".local/opt/Tessaro/",
                                      ".local/opt/Tessaro/DemoData/",
                                      ".local/opt/Tessaro/DemoData/Data.ada",
                                      ".local/opt/Tessaro/DemoData/Data.wpi",
                                      ".local/opt/Tessaro/DemoData/Sample.ADA",
                                      ".local/opt/Tessaro/Log2024.ALG",
                                      ".local/opt/Tessaro/Persons.bdb", ".local/state/"}));
  // The entry is gone, the program's key and values stay.
  EXPECT_TRUE(store.ReadKey(TRegScope::User, UninstallKey()).empty());
  // Exactly one subkey remains below \Software.
  EXPECT_TRUE(store.ListSubkeys(TRegScope::User, "\\Software").size() == 1);
  TRegValue v;
  EXPECT_TRUE(store.ReadValue(TRegScope::User, kProgramKey, "Exec", v));
  EXPECT_TRUE(store.ReadValue(TRegScope::User, kProgramKey, "LastUser", v));
}

TEST_F(SetupUninstall, NothingInsideTheDataFolderIsDeleted) {
  // The installer put a template into the data folder; the program was later pointed at
  // another data folder through its settings file.
  const TPayloadFile tpl{"template"}, other{"other"};
  Install({SaveLine("*DataPath*Vorlage.rtf", tpl), SaveLine("*PgmPath*Daten/Liste.txt", other)},
          {tpl, other});
  // The relative DataPath "Daten\" in the settings file makes pgm/Daten/ a second data folder. The
  // uninstaller reads this file, so Liste.txt stays even though the installer wrote it there.
  WriteAllBytes(home.Pgm() + "Tessaro.ini", "Lng=DE\r\nDataPath=Daten\\\r\n");
  const TUninstallResult result = Uninstall();
  EXPECT_TRUE(Exists(home.Pgm() + "DemoData/Vorlage.rtf"));
  EXPECT_TRUE(Exists(home.Pgm() + "Daten/Liste.txt"));
  EXPECT_EQ(result.dataFolders,
            (std::vector<std::string>{home.Pgm() + "DemoData/", home.Pgm() + "Daten/"}));
  // Daten/ comes first here, although DemoData/ is the first data folder.
  EXPECT_EQ(result.keptData, (std::vector<std::string>{home.Pgm() + "Daten/Liste.txt",
                                                       home.Pgm() + "DemoData/Vorlage.rtf"}));
  EXPECT_FALSE(Exists(home.Pgm() + "Tessaro"));
  EXPECT_FALSE(Exists(home.Pgm() + "Tessaro.ini"));
}

TEST_F(SetupUninstall, FailedDeletionsAreListed) {
  Install();
  const std::string help = home.Pgm() + "Help/de/index.html";
  // Only unlinking the help page fails. The uninstaller carries on, reports that single path in
  // `failed`, and still removes the other files.
  TPfFaultScope fault([&help](TPfOp op, const std::string& path) {
    return op == TPfOp::Unlink && path == help ? EACCES : 0;
  });
  const TUninstallResult result = Uninstall();
  EXPECT_EQ(result.failed, std::vector<std::string>{help});
  EXPECT_TRUE(Exists(help));
  EXPECT_FALSE(Exists(home.Pgm() + "Tessaro"));
}

TEST_F(SetupUninstall, ListWithoutFoldersDeletesFilesOnly) {
  // Every folder existed before: none is recorded, none goes.
  std::filesystem::create_directories(home.Pgm() + "Help/de");
  std::filesystem::create_directories(home.Pgm() + "DemoData");
  std::filesystem::create_directories(home.Home() + ".local/share/applications");
  Install();
  for (const std::string& line : ListOf(home.Pgm() + "uninstall"))
    EXPECT_NE(line.rfind("dir=", 0), 0u) << line;
  Uninstall();
  EXPECT_EQ(TreeOf(home.Pgm()),
            (std::vector<std::string>{"DemoData/", "DemoData/Sample.ADA", "Help/", "Help/de/"}));
  EXPECT_TRUE(Exists(home.Home() + ".local/share/applications"));
}

TEST_F(SetupUninstall, InstallingTwiceLeavesOneEntryAndTheFirstInstallationsFolders) {
  Install();
  // With the clock moved on, a new entry would get a different name. The check below shows the
  // first name is kept.
  clock.Advance(1.0);
  Install();
  TRegistryStore store;
  EXPECT_EQ(store.ListSubkeys(TRegScope::User, kUninstallRegistryKey),
            std::vector<std::string>{KeyName()}) << "the first installation's name";
  // A stale entry of the same place goes; one of another place stays.
  ASSERT_TRUE(store.WriteString(TRegScope::User, std::string(kUninstallRegistryKey) + "\\Tessaro 2020-01-01 00.00.00",
                                "UninstallString", home.Pgm() + "uninstall /uninst"));
  ASSERT_TRUE(store.WriteString(TRegScope::User, std::string(kUninstallRegistryKey) + "\\Tessaro 2021-01-01 00.00.00",
                                "UninstallString", "/opt/Tessaro/uninstall /uninst"));
  // Now two entries point at this place: the 2020 one and KeyName(). Only the 2020 one, listed
  // first, survives. The 2021 entry for the other place is untouched.
  Install();
  // The first entry of this place found is kept.
  EXPECT_EQ(store.ListSubkeys(TRegScope::User, kUninstallRegistryKey),
            (std::vector<std::string>{"Tessaro 2020-01-01 00.00.00", "Tessaro 2021-01-01 00.00.00"}));
  // The second run created no folder, yet its uninstall removes the first run's.
  EXPECT_TRUE(SetupState().createdFolders.empty());
  // Uninstalling removes the surviving 2020 entry, leaving only the entry for the other place.
  Uninstall();
  EXPECT_EQ(TreeOf(home.Home()),
            (std::vector<std::string>{".local/", ".local/opt/", ".local/opt/Tessaro/",
                                      ".local/opt/Tessaro/DemoData/",
                                      ".local/opt/Tessaro/DemoData/Sample.ADA"}));
  EXPECT_EQ(store.ListSubkeys(TRegScope::User, kUninstallRegistryKey),
            std::vector<std::string>{"Tessaro 2021-01-01 00.00.00"});
}

TEST_F(SetupUninstall, KeyNamesFromOutsideAreTakenOnlyAsOneName) {
  TRegistryStore store;
  const std::string base = kUninstallRegistryKey;
  const std::string sibling = base + "\\Other 2020-01-01 00.00.00";
  for (const std::string& name :
       {std::string(""), std::string("ab"), std::string("."), std::string(".."),
        std::string("..\\..\\Merivan"), std::string("x/../../Merivan"), std::string("a\\b"),
        std::string("Other 2020..01"), std::string("Tab\there")}) {
    // Both keys are rewritten on every pass, so a deletion caused by any single name shows up at
    // that name.
    ASSERT_TRUE(store.WriteString(TRegScope::User, sibling, "DisplayName", "other"));
    ASSERT_TRUE(store.WriteString(TRegScope::User, kProgramKey, "Exec", "x"));
    // No installation exists in this test, so the uninstaller finds no list. The malformed name
    // alone must not reach any key.
    Uninstall({"/uninst", "UninstallKey=" + name});
    EXPECT_FALSE(store.ReadKey(TRegScope::User, sibling).empty()) << name;
    EXPECT_FALSE(store.ReadKey(TRegScope::User, kProgramKey).empty()) << name;
    EXPECT_FALSE(ValidUninstallKeyName(name)) << name;
  }
  // Without its list the uninstaller deletes the key it was named, and nothing else.
  ui.Clear();
  // A well-formed name of an existing key is deleted even without a list, and errorText reports
  // the missing information.
  const TUninstallResult result = Uninstall({"/uninst", "UninstallKey=Other 2020-01-01 00.00.00"});
  EXPECT_FALSE(result.listFound);
  EXPECT_TRUE(store.ReadKey(TRegScope::User, sibling).empty());
  EXPECT_EQ(SetupState().errorText, "uninstall information not found; ");
  EXPECT_FALSE(store.ReadKey(TRegScope::User, kProgramKey).empty());
}

TEST_F(SetupUninstall, RefusesWhileTheProgramRuns) {
  Install();
  const std::vector<std::string> before = TreeOf(home.Home());
  // Done by hand rather than through Uninstall so the programRunning hook can be set after Fresh
  // and before RunUninstall.
  home.Fresh();
  SetSelfFileName(home.Pgm() + "uninstall");
  std::string asked;
  SetupState().programRunning = [&asked](const std::string& pgmPath) {
    asked = pgmPath;
    return true;
  };
  const TUninstallResult result = RunUninstall({"/uninst", "UninstallKey=" + KeyName()});
  EXPECT_TRUE(result.refused);
  // The folder passed to the hook is the installation's program folder.
  EXPECT_EQ(asked, home.Pgm()) << "the installation's own folder";
  EXPECT_EQ(TreeOf(home.Home()), before);
  EXPECT_FALSE(TRegistryStore().ReadKey(TRegScope::User, UninstallKey()).empty());
}

// An installation this account may not change (another account's, root's among them) is
// neither removed by its uninstaller nor replaced by its Setup: nothing at all is done, not
// even the registry entry goes.
TEST_F(SetupUninstall, AnotherAccountsInstallationIsNeitherRemovedNorReplaced) {
  Install();
  const std::string menu = home.Home() + ".local/share/applications/";
  const std::vector<std::string> before = TreeOf(home.Home());
  // Root can write anywhere: the installation becomes another account's; any other account
  // meets a folder it cannot write in.
  const bool root = geteuid() == 0;
  // An account number used only as the owner of the files below.
  constexpr unsigned kOther = 47111;
  if (root) {
    // TreeOf lists only paths below pgm, so the folder itself and the menu entry are changed to
    // the other owner separately.
    for (const std::string& p : TreeOf(home.Pgm()))
      ASSERT_EQ(lchown((home.Pgm() + p).c_str(), kOther, kOther), 0) << p;
  }
  if (root) {
    ASSERT_EQ(chown(home.Pgm().c_str(), kOther, kOther), 0);
    ASSERT_EQ(chown((menu + "Tessaro.desktop").c_str(), kOther, kOther), 0);
  } else {
    // Without root, a read-only program folder makes the installation unchangeable for this
    // account.
    ASSERT_EQ(chmod(home.Pgm().c_str(), 0555), 0);
  }
  EXPECT_FALSE(InstallationChangeable(home.Pgm()));

  const TUninstallResult result = Uninstall({"/uninst", "UninstallKey=" + KeyName()});
  EXPECT_TRUE(result.notPermitted);
  // The refusal comes before the list is used, yet `blocked` names the program file that could not
  // be changed.
  EXPECT_FALSE(result.listFound);
  EXPECT_NE(std::find(result.blocked.begin(), result.blocked.end(), home.Pgm() + "Tessaro"),
            result.blocked.end());
  EXPECT_EQ(TreeOf(home.Home()), before);
  EXPECT_FALSE(TRegistryStore().ReadKey(TRegScope::User, UninstallKey()).empty());

  // Root may change every installation of the machine.
  SetupState().isAdmin = true;
  // With isAdmin set, the same installation counts as changeable, and no list entry is reported as
  // unchangeable.
  EXPECT_TRUE(InstallationChangeable(home.Pgm()));
  EXPECT_TRUE(UnchangeableEntries(ListOf(home.Pgm() + "uninstall")).empty());
  // Write access is restored to the program folder that this test made read-only.
  if (!root) chmod(home.Pgm().c_str(), 0755);
}

// A folder the uninstaller created that stays because it holds something else (another
// program's menu entry) is not left open to other accounts, as an earlier version left it;
// the data folder stays shared.
TEST_F(SetupUninstall, AFolderThatStaysIsNoLongerOpenToOtherAccounts) {
  Install();
  const std::string menu = home.Home() + ".local/share/applications/";
  // Another program's entry keeps the menu folder from being removed.
  WriteAllBytes(menu + "other.desktop", "[Desktop Entry]\n");
  // Both folders are opened to all accounts first, so the checks show what uninstalling does to
  // each: the menu folder goes back to 0755 with no default access list, while the data folder
  // keeps 0777 and its default entries.
  ASSERT_TRUE(GrantUsersFullAccess(menu));
  ASSERT_TRUE(GrantUsersFullAccess(home.Pgm() + "DemoData/"));
  Uninstall();
  EXPECT_TRUE(Exists(menu + "other.desktop"));
  EXPECT_EQ(ModeOf(menu), 0755u);
  EXPECT_EQ(DefaultAccessListText(menu), "");
  EXPECT_EQ(ModeOf(home.Pgm() + "DemoData/"), 0777u);
  EXPECT_EQ(DefaultAccessListText(home.Pgm() + "DemoData/"), "u::rwx,g::rwx,o::rwx");
}

TEST_F(SetupUninstall, UninstallMode) {
  struct TCase {
    const char* file;
    std::vector<std::string> args;
    bool uninstall;
  };
  // The file name "uninstall" selects uninstall mode in any letter case. So does a "/uninst"
  // argument in any case and at any position, but neither "uninstall.sh" nor "-uninst" does.
  const TCase cases[] = {
      {"/opt/Tessaro/uninstall", {}, true},
      {"/opt/Tessaro/UNINSTALL", {}, true},
      {"/tmp/Setup", {"/UNINST"}, true},
      {"/tmp/Setup", {"x", "/uninst", "UninstallKey=A B"}, true},
      {"/tmp/Setup", {}, false},
      {"/tmp/uninstall.sh", {"-uninst"}, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsUninstallMode(c.file, c.args), c.uninstall) << c.file;
  // Only the text after the "UninstallKey=" prefix is returned, spaces included.
  EXPECT_EQ(UninstallKeyArgument({"/uninst", "UninstallKey=Tessaro 2024-05-06 07.08.09"}),
            "Tessaro 2024-05-06 07.08.09");
  // Endings .ada, .alg and .bdb are matched in any letter case. A bare ".ada", a name without a
  // dot and a longer ending do not count.
  for (const char* name : {"x.ADA", "y.alg", "Persons.Bdb"}) EXPECT_TRUE(KeptOnUninstall(name)) << name;
  for (const char* name : {"x.adaX", "ada", "x.ini", ".ada"}) EXPECT_FALSE(KeptOnUninstall(name)) << name;
}

TEST_F(SetupUninstall, TheSettingsFileChangesOnlyItsLanguageWhenItExists) {
  Install();
  WriteAllBytes(home.Pgm() + "Tessaro.ini", "DataPath=/srv/data/\r\nLng=DE\r\nPersonsTerm=Kunden\r\n");
  SetupState().language = "EN";
  bool asked = false;
  // With an existing settings file, only the Lng line is replaced. The persons callback is not
  // called, and the other lines keep their order.
  ASSERT_TRUE(WriteProgramSettings(home.Pgm() + "Tessaro", "EN", [&asked] {
    asked = true;
    return std::string("Mieter");
  }));
  EXPECT_FALSE(asked);
  EXPECT_EQ(ReadAllBytes(home.Pgm() + "Tessaro.ini"),
            "DataPath=/srv/data/\r\nLng=EN\r\nPersonsTerm=Kunden\r\n");

  // A new one names the receipt templates found beside the program.
  std::filesystem::create_directories(home.Pgm() + "Formulare");
  std::filesystem::create_directories(home.Pgm() + "Templates");
  // Two template folders are used, and both hold numbers 1 and 3.
  for (const char* f : {"Formulare/Formular1 Ausgabe.rtf", "Formulare/Formular5 Zylinder Verlust, Vernichtung.rtf",
                        "Templates/Form1 Issuance.rtf", "Templates/Form3 Lost, Destruction.rtf"})
    WriteAllBytes(home.Pgm() + f, "{\\rtf1}");
  // The file is removed so the next call has to write a new settings file.
  std::filesystem::remove(home.Pgm() + "Tessaro.ini");
  // An empty persons term writes no PersonsTerm line.
  ASSERT_TRUE(WriteProgramSettings(home.Pgm() + "Tessaro", "DE", [] { return std::string(); }));
  // Templates/ supplies numbers 1 and 3, which both folders hold, and Formulare/ supplies number
  // 5. The lines come out in the order 1, 5, 3, not sorted by number.
  EXPECT_EQ(ReadAllBytes(home.Pgm() + "Tessaro.ini"),
            "Lng=DE\r\nFormTemplate1=Templates/Form1 Issuance.rtf\r\n"
            "FormTemplate5=Formulare/Formular5 Zylinder Verlust, Vernichtung.rtf\r\n"
            "FormTemplate3=Templates/Form3 Lost, Destruction.rtf\r\n");
}

}  // namespace
