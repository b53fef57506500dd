#include "setup/SetupFormUnit.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "setup/SetupTestSupport.h"

namespace {

TEST(SetupFormLogic, TheTargetFolderCheck) {
  struct TCase {
    const char* text;
    const char* folder;  // nullptr: refused
  };
  const TCase cases[] = {
      {"/", nullptr},           {"/opt", nullptr},          {"/opt/", nullptr},
      {"", nullptr},            {"   ", nullptr},           {"opt/Tessaro", nullptr},
      {"~/Tessaro", nullptr},   {"/opt/../Tessaro", nullptr}, {"/opt/./Tessaro", nullptr},
      {"/opt//Tessaro", nullptr},
      {"/opt/Tessaro", "/opt/Tessaro/"}, {"  /home/anna/Tessaro/  ", "/home/anna/Tessaro/"},
      {"/home/anna", "/home/anna/"},
  };
  for (const TCase& c : cases) {
    std::string folder = "unchanged";
    EXPECT_EQ(CheckSetupFolder(c.text, folder), c.folder != nullptr) << c.text;
    EXPECT_EQ(folder, c.folder ? c.folder : "") << c.text;
  }
}

TEST(SetupFormLogic, TheAdministratorQuestionIsForTargetsOutsideTheHome) {
  TSetupHome home;
  EXPECT_FALSE(NeedsAdminQuestion(home.Pgm()));
  EXPECT_TRUE(NeedsAdminQuestion("/opt/Tessaro/"));
  EXPECT_TRUE(NeedsAdminQuestion(home.Home().substr(0, home.Home().size() - 1) + "x/Tessaro/"))
      << "a sibling of the home is outside it";
  SetupState().isAdmin = true;
  EXPECT_FALSE(NeedsAdminQuestion("/opt/Tessaro/"));
}

TEST(SetupFormLogic, TheFolderChooser) {
  TSetupHome home;
  std::filesystem::create_directories(home.Home() + "Apps");
  EXPECT_EQ(ChosenTargetFolder("/srv/Apps"), "/srv/Apps/Tessaro/");
  EXPECT_EQ(ChosenTargetFolder("/srv/Apps/"), "/srv/Apps/Tessaro/");
  EXPECT_EQ(ChosenTargetFolder("/srv/MyTESSARO"), "/srv/MyTESSARO/");
  EXPECT_EQ(ChosenTargetFolder("/home/tessaro/Apps"), "/home/tessaro/Apps/Tessaro/");
  EXPECT_EQ(ChooserStartFolder(home.Home() + "Apps/"), home.Home() + "Apps");
  EXPECT_EQ(ChooserStartFolder(home.Home() + "Apps/Tessaro/"), home.Home() + "Apps")
      << "a folder not made yet gives way to its parent";
  std::filesystem::create_directories(home.Home() + ".local/opt");
  EXPECT_EQ(ChooserStartFolder(home.Home() + "x/y/z"), home.Home() + ".local/opt");
  EXPECT_EQ(ChooserStartFolder(""), home.Home() + ".local/opt");
  std::filesystem::remove(home.Home() + ".local/opt");
  EXPECT_EQ(ChooserStartFolder(""), home.Home() + ".local");
  std::filesystem::remove(home.Home() + ".local");
  EXPECT_EQ(ChooserStartFolder(""), home.Home().substr(0, home.Home().size() - 1));
}

TEST(SetupFormLogic, ObsoleteFilesGoWhenTheirNewPlaceHoldsThem) {
  TSetupHome home;
  const std::string pgm = home.Home();
  std::filesystem::create_directories(pgm + "System");
  for (const char* f : {"IconData.ico", "TraderLogo.bmp", "Tessaro.lng", "Anleitung.pdf",
                        "Anleitung TESSARO.pdf", "System/IconData.ico", "System/Tessaro.lng"})
    WriteAllBytes(pgm + f, "x");
  RemoveObsoleteFiles(pgm);
  EXPECT_EQ(TreeOf(pgm), (std::vector<std::string>{"Anleitung TESSARO.pdf", "Anleitung.pdf", "System/",
                                                   "System/IconData.ico", "System/Tessaro.lng",
                                                   "TraderLogo.bmp"}));
  WriteAllBytes(pgm + "Anleitung_TESSARO.pdf", "x");
  RemoveObsoleteFiles(pgm);
  EXPECT_FALSE(Exists(pgm + "Anleitung.pdf"));
  EXPECT_FALSE(Exists(pgm + "Anleitung TESSARO.pdf"));
}

// What earlier versions named "Merivan Tessaro" in the menu and on the desktop takes
// today's names before the commands renew it; nothing is moved over what exists.
TEST(SetupFormLogic, OlderMenuAndDesktopEntriesTakeTodaysNames) {
  TSetupHome home;
  const std::string menu = home.Home() + ".local/share/applications/";
  const std::string desktop = home.Home() + "Desktop/";
  std::filesystem::create_directories(menu + "Merivan Tessaro");
  std::filesystem::create_directories(desktop);
  WriteAllBytes(menu + "Merivan Tessaro.desktop", "old menu entry");
  WriteAllBytes(menu + "Merivan Tessaro/Tessaro.desktop", "old entry in its folder");
  WriteAllBytes(desktop + "Merivan Tessaro.desktop", "old desktop entry");

  // The own menu folder is the menu itself: its entry moves, the folder above is no menu.
  SetupState().myStartMenu = menu;
  MoveOlderMenuAndDesktopEntries();
  EXPECT_EQ(ReadAllBytes(menu + "Tessaro.desktop"), "old menu entry");
  EXPECT_EQ(ReadAllBytes(desktop + "Tessaro.desktop"), "old desktop entry");
  EXPECT_FALSE(Exists(menu + "Merivan Tessaro.desktop"));
  EXPECT_FALSE(Exists(desktop + "Merivan Tessaro.desktop"));
  EXPECT_TRUE(Exists(menu + "Merivan Tessaro/"));

  // An own menu folder inside the menu takes the older folder with what it holds.
  SetupState().myStartMenu = menu + "Tessaro/";
  MoveOlderMenuAndDesktopEntries();
  EXPECT_EQ(ReadAllBytes(menu + "Tessaro/Tessaro.desktop"), "old entry in its folder");
  EXPECT_FALSE(Exists(menu + "Merivan Tessaro"));

  // Today's names are never replaced.
  WriteAllBytes(desktop + "Merivan Tessaro.desktop", "older still");
  MoveOlderMenuAndDesktopEntries();
  EXPECT_EQ(ReadAllBytes(desktop + "Tessaro.desktop"), "old desktop entry");
  EXPECT_EQ(ReadAllBytes(desktop + "Merivan Tessaro.desktop"), "older still");
}

TEST(SetupFormLogic, OneInstallerAtATime) {
  TTempDir dir;
  TEnvScope instance("TESSARO_INSTANCE_DIR", dir.Path().c_str());
  EXPECT_EQ(SetupLockFileName(), dir.Dir() + "TessaroSetup-" + std::to_string(getuid()) + ".lock");
  auto first = std::make_unique<TSetupInstanceLock>();
  ASSERT_TRUE(first->Acquire());
  TSetupInstanceLock second;
  EXPECT_FALSE(second.Acquire());
  first.reset();
  EXPECT_TRUE(second.Acquire());
}

// The lock lies where only this account can write: another account that made the lock file
// first could hold it and keep this account's Setup from ever running.
TEST(SetupFormLogic, TheLockLiesWhereNoOtherAccountCanWrite) {
  TEnvScope noInstance("TESSARO_INSTANCE_DIR", nullptr);
  TTempDir runtime, temp;
  TEnvScope runtimeScope("XDG_RUNTIME_DIR", runtime.Path().c_str());
  TEnvScope tempScope("TMPDIR", temp.Path().c_str());
  const std::string name = "TessaroSetup-" + std::to_string(geteuid()) + ".lock";
  ASSERT_EQ(chmod(runtime.Dir().c_str(), 0700), 0);
  EXPECT_EQ(SetupLockFileName(), runtime.Dir() + name) << "the account's runtime folder";

  // A runtime folder others may write in is no place for it: the account's private one,
  // where the program's sockets lie too.
  ASSERT_EQ(chmod(runtime.Dir().c_str(), 0777), 0);
  const std::string own = temp.Dir() + "Tessaro-" + std::to_string(geteuid()) + "/";
  EXPECT_EQ(SetupLockFileName(), own + name);
  EXPECT_EQ(PfRunFolder(), own);
  EXPECT_EQ(ModeOf(own), 0700u);
  TSetupInstanceLock first;
  ASSERT_TRUE(first.Acquire());
  TSetupInstanceLock second;
  EXPECT_FALSE(second.Acquire()) << "two installers of the account still see each other";

  // That name taken (here: opened to everybody): a new private folder, never the taken one.
  ASSERT_EQ(chmod(own.c_str(), 0777), 0);
  const std::string elsewhere = SetupLockFileName();
  EXPECT_EQ(elsewhere.rfind(own, 0), std::string::npos) << elsewhere;
  EXPECT_EQ(elsewhere.rfind(temp.Dir() + "TessaroSetup-", 0), 0u) << elsewhere;
  const std::string elsewhereFolder = elsewhere.substr(0, elsewhere.rfind('/') + 1);
  EXPECT_TRUE(PfPrivateFolder(elsewhereFolder)) << elsewhere;
  {
    TSetupInstanceLock held(elsewhere);
    ASSERT_TRUE(held.Acquire());
  }
  EXPECT_FALSE(Exists(elsewhereFolder)) << "a folder made for the lock goes with it";
}

// An installer leaves no lock file and no folder of its own behind; a folder it shares with
// the program's sockets stays while they lie there, and the session's runtime folder always.
TEST(SetupFormLogic, AnEndedInstallerLeavesNoLockBehind) {
  TEnvScope noInstance("TESSARO_INSTANCE_DIR", nullptr);
  TTempDir runtime, temp;
  TEnvScope tempScope("TMPDIR", temp.Path().c_str());
  ASSERT_EQ(chmod(runtime.Dir().c_str(), 0700), 0);
  {
    TEnvScope runtimeScope("XDG_RUNTIME_DIR", runtime.Path().c_str());
    {
      TSetupInstanceLock lock;
      ASSERT_TRUE(lock.Acquire());
      EXPECT_TRUE(Exists(lock.FileName()));
    }
    EXPECT_TRUE(std::filesystem::is_empty(runtime.Path())) << "the lock file is gone";
    EXPECT_TRUE(Exists(runtime.Dir())) << "the session's folder stays";
  }
  TEnvScope noRuntime("XDG_RUNTIME_DIR", nullptr);
  const std::string own = temp.Dir() + "Tessaro-" + std::to_string(geteuid()) + "/";
  {
    TSetupInstanceLock lock;
    ASSERT_TRUE(lock.Acquire());
    EXPECT_EQ(lock.FileName().rfind(own, 0), 0u) << lock.FileName();
  }
  EXPECT_FALSE(Exists(own)) << "the fallback folder made for the lock is gone";
  {
    TSetupInstanceLock lock;
    ASSERT_TRUE(lock.Acquire());
    WriteAllBytes(own + "MerivanTessaroApp-socket", "");
  }
  EXPECT_TRUE(Exists(own + "MerivanTessaroApp-socket")) << "what the program keeps there stays";
  EXPECT_FALSE(Exists(own + "TessaroSetup-" + std::to_string(geteuid()) + ".lock"));
}

// The installation's program is in use while it runs from the installation's folder, for
// whichever account; a program of that name run from another folder is not the
// installation's, nor is another program of the folder.
TEST(SetupFormLogic, TheInstalledProgramRunsOnlyFromItsFolder) {
  TTempDir pgm, other;
  ASSERT_EQ(chmod(pgm.Dir().c_str(), 0755), 0);
  EXPECT_FALSE(InstalledProgramRunning(pgm.Dir()));
  {
    TWaitingProgram elsewhere(other.Dir() + "Tessaro", geteuid());
    TWaitingProgram loader(pgm.Dir() + "Start", geteuid());
    ASSERT_GT(elsewhere.Pid(), 0);
    ASSERT_GT(loader.Pid(), 0);
    EXPECT_FALSE(InstalledProgramRunning(pgm.Dir()));
  }
  {
    TWaitingProgram running(pgm.Dir() + "Tessaro", geteuid());
    ASSERT_GT(running.Pid(), 0);
    EXPECT_TRUE(InstalledProgramRunning(pgm.Dir()));
    EXPECT_TRUE(InstalledProgramRunning(pgm.Path().string())) << "without the trailing slash";
  }
  EXPECT_FALSE(InstalledProgramRunning(pgm.Dir())) << "ended";
  if (geteuid() != 0) return;  // another account's program needs root to start
  TWaitingProgram anotherAccount(pgm.Dir() + "Tessaro", 47151);
  ASSERT_GT(anotherAccount.Pid(), 0);
  EXPECT_TRUE(InstalledProgramRunning(pgm.Dir()));
}

// Who may write in a folder above the program's can put another folder in its place.
TEST(SetupFormLogic, AFolderAboveTheTargetThatEveryoneMayWriteInIsRefused) {
  TTempDir dir;
  std::filesystem::create_directories(dir.Path() / "open" / "sticky");
  ASSERT_EQ(chmod(dir.File("open").c_str(), 0777), 0);
  EXPECT_FALSE(TargetFolderSafe(dir.Dir() + "open/Tessaro/"));
  EXPECT_FALSE(TargetFolderSafe(dir.Dir() + "open/sticky/Tessaro/")) << "any folder above";
  ASSERT_EQ(chmod(dir.File("open").c_str(), 01777), 0);
  EXPECT_TRUE(TargetFolderSafe(dir.Dir() + "open/Tessaro/")) << "the sticky bit protects it";
  ASSERT_EQ(chmod(dir.File("open").c_str(), 0755), 0);
  EXPECT_TRUE(TargetFolderSafe(dir.Dir() + "open/Tessaro/"));
  EXPECT_TRUE(TargetFolderSafe(dir.Dir() + "missing/deeper/Tessaro/"));
}

}  // namespace
