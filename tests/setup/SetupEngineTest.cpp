/*
 * Tests of the setup engine, which reads an installer image's command and file sections and
 * carries out the commands. Most tests build an image from command lines and payload files through
 * TSetupHome, hand it over with UseInstaller, and run RunSetupCommands. They then check what the
 * run left behind: the shared SetupState, the written files and their modes, access lists, the
 * log, the registry values and the recorded messages. Loops call home.Fresh() before each case,
 * because each case reads SetupState and the home's files as its own run left them.
 */
#include "setup/SetupMainUnit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "basic/FileCtrl2.h"
#include "data/StockUnit.h"
#include "platform/RegistryStore.h"
#include "setup/NTSecurity.h"
#include "setup/SetupTestSupport.h"

namespace {

// A fresh store reads each value. A failed read turns into the text "<missing>", so an absent
// value can be compared like any other string, as with the machine scope's Exec.
std::string RegValue(TRegScope scope, const std::string& key, const std::string& name) {
  TRegValue v;
  return TRegistryStore().ReadValue(scope, key, name, v) ? v.data : "<missing>";
}

// Sets the umask for its lifetime.
class TUmaskScope {
 public:
  // umask returns the mask it replaces. Keeping it in old_ lets the destructor put it back, so the
  // stricter mask only holds inside the scope.
  explicit TUmaskScope(mode_t mask) : old_(umask(mask)) {}
  ~TUmaskScope() { umask(old_); }

 private:
  mode_t old_;
};

// Each test gets its own home and message recorder. Run is the usual way in: it builds the image
// from the given commands and payload files, installs it, and runs it.
class SetupEngine : public ::testing::Test {
 protected:
  // pathOnly is passed straight to RunSetupCommands; the last test uses it to run only the path
  // command. Payload files default to none for runs that write nothing.
  bool Run(const std::vector<std::string>& commands, const std::vector<TPayloadFile>& files = {},
           bool pathOnly = false) {
    home.UseInstaller(home.MakeInstaller(commands, files));
    return RunSetupCommands(pathOnly);
  }
  TSetupHome home;
  // Records the messages Setup shows, read back through ui.messages with their text, caption and
  // kind.
  TScopedRecorder ui;
};

TEST_F(SetupEngine, AnUnknownActionFailsAtOnceAndIsLogged) {
  // One line names an action the engine does not know, the other names none at all; both must stop
  // the run.
  for (const std::string& bad : {std::string("action=bogus,x=1"), std::string("x=1")}) {
    home.Fresh();
    const TPayloadFile file{"PROGRAM"};
    // The bad line comes first, so the path command and the save after it never run. That is why
    // the program folder must not exist afterwards.
    EXPECT_FALSE(Run({bad, kPathLine, SaveLine("*PgmPath*Tessaro", file)}, {file}));
    EXPECT_EQ(SetupState().errorText, "Command failed: " + bad + "; ");
    EXPECT_FALSE(Exists(home.Pgm())) << "nothing after the failing command ran";
    const std::string log = ReadAllBytes(SetupLogFileName());
    // The log holds the failing line, then one Errors line, each ended by CR LF.
    EXPECT_EQ(log, bad + "\r\nErrors: Command failed: " + bad + "; \r\n");
    EXPECT_EQ(SetupLogFileName(), home.Home() + ".local/state/Tessaro/Setup.log");
    // Before the window exists, the error is shown too.
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text, "Command failed: " + bad);
    EXPECT_EQ(ui.messages.back().caption, "Setup");
    EXPECT_EQ(ui.messages.back().kind, TMsgKind::Error);
  }
}

TEST_F(SetupEngine, SaveCommands) {
  // packed is 3000 bytes of 'z' and is the payload of the case named compressed. The "stream of
  // another size" case takes its ComprLen from CompressBytes of these bytes.
  const TPayloadFile raw{"raw bytes"}, packed{std::string(3000, 'z'), true};
  struct TCase {
    const char* what;
    std::vector<std::string> commands;  // after the path command
    std::vector<TPayloadFile> files;
    std::string error;                  // empty: succeeds
  };
  // The target is written with a backslash, yet the file is expected at home.Pgm() +
  // "sub/file.txt", so the separator becomes a slash.
  const std::string target = "*PgmPath*sub\\file.txt";
  // An empty error means success; otherwise the text must occur in errorText. "short data"
  // declares 20 bytes while the payload only holds raw's 9. "bad stream" claims 9 compressed bytes
  // over raw's 9 plain ones. "stream of another size" gives OrigLen 2999 for a stream that yields
  // 3000. "relative name" has no placeholder and no leading slash.
  const TCase cases[] = {
      {"raw", {SaveLine(target, raw)}, {raw}, ""},
      {"compressed", {SaveLine(target, packed)}, {packed}, ""},
      {"no file name", {"action=save,OrigLen=3"}, {}, "no file name"},
      {"OrigLen 0", {"action=save,Filename=" + target + ",OrigLen=0"}, {}, "OrigLen is 0 in "},
      {"ComprLen 0", {"action=save,Filename=" + target + ",OrigLen=9,ComprLen=0"}, {},
       "ComprLen is 0 in "},
      {"short data", {SaveLine(target, TPayloadFile{std::string(20, 'q')})}, {raw}, "data error in "},
      {"short compressed data",
       {"action=save,Filename=" + target + ",OrigLen=3000,ComprLen=99999"}, {packed},
       "data error in "},
      {"bad stream", {"action=save,Filename=" + target + ",OrigLen=9,ComprLen=9"}, {raw},
       "decompress error in "},
      {"stream of another size",
       {"action=save,Filename=" + target + ",OrigLen=2999,ComprLen=" +
        std::to_string(CompressBytes(packed.bytes).size())},
       {packed}, "decompress error in "},
      {"bad mode", {SaveLine(target, raw, ",Mode=9")}, {raw}, "bad Mode in "},
      {"relative name", {SaveLine("sub/file.txt", raw)}, {raw}, "not an absolute file name"},
  };
  for (const TCase& c : cases) {
    home.Fresh();
    std::vector<std::string> commands = {kPathLine};
    // The path command always goes first, so that *PgmPath* has a value when the case's own
    // commands run.
    commands.insert(commands.end(), c.commands.begin(), c.commands.end());
    const bool ok = Run(commands, c.files);
    const std::string file = home.Pgm() + "sub/file.txt";
    if (c.error.empty()) {
      EXPECT_TRUE(ok) << c.what << ": " << SetupState().errorText;
      EXPECT_EQ(ReadAllBytes(file), c.files[0].bytes) << c.what;
      // A save without Mode gives 0644.
      EXPECT_EQ(ModeOf(file), 0644u) << c.what;
      EXPECT_EQ(SetupState().writtenFiles.back(), file) << c.what;
    } else {
      EXPECT_FALSE(ok) << c.what;
      // The cases match on a part of the message because the file name follows it, e.g. "OrigLen
      // is 0 in " and then the path.
      EXPECT_NE(SetupState().errorText.find(c.error), std::string::npos)
          << c.what << ": " << SetupState().errorText;
      EXPECT_FALSE(Exists(file)) << c.what;
    }
    // Removes everything the case made under .local, the log included, before the next case runs.
    std::filesystem::remove_all(home.Home() + ".local");
  }
}

TEST_F(SetupEngine, ModesAndTheInstalledProgram) {
  // existing is the payload of keep.txt: OrigLen=8 matches the 8 bytes of "new text".
  const TPayloadFile doc{"readme"}, program{"ELF program"}, start{"ELF start"}, wide{"wide"},
      existing{"new text"}, after{"after"};
  std::filesystem::create_directories(home.Pgm());
  // keep.txt exists before the run, so saveifnotexists finds it there.
  WriteAllBytes(home.Pgm() + "keep.txt", "user's text");
  ASSERT_TRUE(Run({kPathLine, SaveLine("*PgmPath*readme.txt", doc),
                   SaveLine("*PgmPath*Tessaro", program, ",Mode=755"),
                   SaveLine("*PgmPath*Start", start, ",Mode=0755"),
                   SaveLine("*PgmPath*wide", wide, ",Mode=777"),
                   "action=saveifnotexists,Filename=*PgmPath*keep.txt,OrigLen=8",
                   SaveLine("*PgmPath*after.txt", after)},
                  {doc, program, start, wide, existing, after}))
      << SetupState().errorText;
  EXPECT_EQ(ModeOf(home.Pgm() + "readme.txt"), 0644u);
  EXPECT_EQ(ModeOf(home.Pgm() + "Tessaro"), 0755u);
  // Mode=777 comes out as 0755: the group and others bits for writing are taken away.
  EXPECT_EQ(ModeOf(home.Pgm() + "wide"), 0755u) << "never writable by group or others";
  // Tessaro, saved with 755, comes before Start in the commands, so it is taken as the installed
  // program.
  EXPECT_EQ(SetupState().installedProgram, home.Pgm() + "Tessaro") << "the first with an execute bit";
  // saveifnotexists leaves the existing file alone and still consumes its data.
  EXPECT_EQ(ReadAllBytes(home.Pgm() + "keep.txt"), "user's text");
  // after.txt gets its own bytes, which shows the 8 bytes of keep.txt's payload were skipped in
  // the stream and not handed to the next file.
  EXPECT_EQ(ReadAllBytes(home.Pgm() + "after.txt"), "after");
  // The registry learns the installation.
  EXPECT_EQ(RegValue(TRegScope::User, "\\SOFTWARE\\Merivan\\Tessaro", "Exec"), home.Pgm() + "Tessaro");
  EXPECT_EQ(RegValue(TRegScope::User, "\\SOFTWARE\\Merivan\\Tessaro", "DataPath"),
            home.Pgm() + "DemoData/");
  EXPECT_EQ(RegValue(TRegScope::Machine, "\\SOFTWARE\\Merivan\\Tessaro", "Exec"), "<missing>");
}

TEST_F(SetupEngine, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  const TPayloadFile program{"new program"};
  std::filesystem::create_directories(home.Pgm());
  WriteAllBytes(home.Pgm() + "Tessaro", "old program");
  // Write, fsync and rename each fail in turn, so the old file must survive a failure at any of
  // the three steps.
  for (TPfOp failing : {TPfOp::Write, TPfOp::Fsync, TPfOp::Rename}) {
    home.Fresh();
    // The hook returns ENOSPC for the chosen operation and 0, meaning go on, for every other one.
    TPfFaultScope fault([failing](TPfOp op, const std::string&) { return op == failing ? ENOSPC : 0; });
    EXPECT_FALSE(Run({kPathLine, SaveLine("*PgmPath*Tessaro", program, ",Mode=755")}, {program}));
    EXPECT_NE(SetupState().errorText.find("Write Error: " + home.Pgm() + "Tessaro"), std::string::npos);
    // The old bytes stay and the folder holds only Tessaro, so neither part of the new program nor
    // a temporary file is left.
    EXPECT_EQ(ReadAllBytes(home.Pgm() + "Tessaro"), "old program");
    EXPECT_EQ(TreeOf(home.Pgm()), (std::vector<std::string>{"Tessaro"}))
        << "no temporary file left, and no uninstaller without a payload to copy";
  }
}

TEST_F(SetupEngine, ADamagedFileStreamFailsBeforeAnyWrite) {
  const TPayloadFile first{"first"}, second{"second"};
  // bytes is a sound installer kept for later: the second part of the test damages one bit of it.
  std::string bytes = home.MakeInstaller(
      {kPathLine, SaveLine("*PgmPath*a", first), SaveLine("*PgmPath*b", second)}, {first, second});
  // A payload whose file stream does not decompress, with a sound check over it.
  std::vector<TSectionSpec> sections = {
      {kSectionCommands,
       CompressBytes(std::string(kPathLine) + "\r\n" + SaveLine("*PgmPath*a", first) + "\r\n")},
      {kSectionFiles, "not a zlib stream"}};
  // The commands section is sound and compressed, while the files section is plain text that no
  // zlib stream decodes.
  home.UseInstaller(TSetupHome::Image() + BuildSectionArea(sections));
  EXPECT_FALSE(RunSetupCommands(false));
  // Not even the log appears in the home, so the file stream is checked before any command runs.
  EXPECT_EQ(SetupState().errorText, "setup files damaged; ");
  EXPECT_EQ(TreeOf(home.Home()), std::vector<std::string>{}) << "nothing written, no log";

  // A payload that fails its check: refused, nothing written, not even the log.
  home.Fresh();
  // Flipping one bit 20 bytes before the end of a sound image makes the payload fail its check.
  bytes[bytes.size() - 20] ^= 0x10;
  home.UseInstaller(bytes);
  // Even a run of only the path command is refused once the check fails.
  EXPECT_FALSE(RunSetupCommands(true));
  // rfind with position 0 tests for a prefix: the message must start with this text.
  EXPECT_EQ(SetupState().errorText.rfind("setup information damaged", 0), 0u) << SetupState().errorText;
  EXPECT_EQ(TreeOf(home.Home()), std::vector<std::string>{});

  home.Fresh();
  // The image alone carries no section area at all.
  home.UseInstaller(TSetupHome::Image());
  EXPECT_FALSE(RunSetupCommands(true));
  EXPECT_EQ(SetupState().errorText, "setup information not found; ");
  home.Fresh();
  // A section area with a files section but no commands section.
  home.UseInstaller(TSetupHome::Image() + BuildSectionArea({{kSectionFiles, "x"}}));
  EXPECT_FALSE(RunSetupCommands(true));
  EXPECT_EQ(SetupState().errorText, "setup commands not found; ");
}

TEST_F(SetupEngine, Placeholders) {
  std::filesystem::create_directories(home.Home() + ".config");
  // This file sets the desktop to $HOME/Schreibtisch, and *Desktop* follows it, as the expected
  // "Schreibtisch/Tessaro.lnk" shows.
  WriteAllBytes(home.Home() + ".config/user-dirs.dirs",
                "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  TSetupState& s = SetupState();
  struct TCase {
    const char* path;
    const char* expanded;  // relative to home; nullptr: fails
    const char* error;
  };
  // No path command has run yet, so PgmPath, DataPath and MyStartMenu have no value and fail.
  // Programs, Desktop and StartMenu come from the home, and unknown names fail.
  // "*Desktop*\\Tessaro.lnk" gives a single slash before the name.
  const TCase unset[] = {
      {"*PgmPath*x", nullptr, "no def for *PgmPath*"},
      {"*DataPath*x", nullptr, "no def for *DataPath*"},
      {"*MyStartMenu*x", nullptr, "no def for *MyStartMenu*"},
      {"*Programs*Tessaro\\", ".local/opt/Tessaro/", ""},
      {"*Desktop*\\Tessaro.lnk", "Schreibtisch/Tessaro.lnk", ""},
      {"*StartMenu*", ".local/share/applications/", ""},
      {"*Other*x", nullptr, "no def for *Other*"},
  };
  for (const TCase& c : unset) {
    // Cleared before each case, so each case compares only its own message. A failure adds the
    // text followed by "; ".
    s.errorText.clear();
    // out is only compared when the expansion succeeds.
    std::string out = "unchanged";
    const bool ok = ExpandSetupPath(c.path, out);
    EXPECT_EQ(ok, c.expanded != nullptr) << c.path;
    if (ok)
      EXPECT_EQ(out, home.Home() + c.expanded) << c.path;
    else
      EXPECT_EQ(s.errorText, std::string(c.error) + "; ") << c.path;
  }
  s.pgmPath = "/opt/T/";
  s.dataPath = "/srv/data/";
  std::string out;
  // The C++ literal is *PgmPath*\\System\x. With pgmPath /opt/T/ it becomes /opt/T/System/x:
  // backslashes become slashes and the doubled separator collapses.
  ASSERT_TRUE(ExpandSetupPath("*PgmPath*\\\\System\\x", out)) << s.errorText;
  EXPECT_EQ(out, "/opt/T/System/x");
  // Each placeholder is replaced once; one left over would name a wrong place.
  EXPECT_FALSE(ExpandSetupPath("*PgmPath*x*PgmPath*", out));
  // The doubled slashes collapse too: /srv/data/ + //a//b gives /srv/data/a/b.
  ASSERT_TRUE(ExpandSetupPath("*DataPath*//a//b", out));
  EXPECT_EQ(out, "/srv/data/a/b");

  // Root installs for everybody.
  s.isAdmin = true;
  // As root, *Programs* is /opt/ and *StartMenu* is /usr/local/share/applications/, in place of
  // the home's folders.
  ASSERT_TRUE(ExpandSetupPath("*Programs*Tessaro/", out));
  EXPECT_EQ(out, "/opt/Tessaro/");
  ASSERT_TRUE(ExpandSetupPath("*StartMenu*", out));
  EXPECT_EQ(out, "/usr/local/share/applications/");

  // A placeholder without a value is reported and the run goes on: the folder it would
  // name stays unset, the file it would name is not written but its data is consumed, so
  // the next file gets its own; the run's result is false.
  s.isAdmin = false;
  home.Fresh();
  const TPayloadFile f{"x"}, g{"second file"};
  // Step by step: DataPath=*PgmPath*DemoData fails because PgmPath is unset (first error). The
  // save to *DataPath*a fails but consumes f (second error). The icon's *MyStartMenu* fails (third
  // error). The next path command sets PgmPath, and the save of b receives g.
  EXPECT_FALSE(Run({"action=path,DataPath=*PgmPath*DemoData", SaveLine("*DataPath*a", f),
                    "action=icon,lnk=*MyStartMenu*T.lnk,file=*PgmPath*T",
                    "action=path,PgmPath=*Programs*Tessaro\\", SaveLine("*PgmPath*b", g)},
                   {f, g}));
  EXPECT_EQ(SetupState().errorText,
            "no def for *PgmPath*; no def for *DataPath*; no def for *MyStartMenu*; ");
  EXPECT_EQ(SetupState().dataPath, "");
  // Only the folder and b exist below .local/opt; the file a was never written anywhere.
  EXPECT_EQ(TreeOf(home.Home() + ".local/opt"),
            (std::vector<std::string>{"Tessaro/", "Tessaro/b"}));
  EXPECT_EQ(ReadAllBytes(home.Pgm() + "b"), "second file");
  // Six log entries: five commands and then the errors line.
  EXPECT_EQ(SetupState().log.size(), 6u) << "every command ran, then the errors";
  // These errors do not stop the run, so the log holds no "Command failed" line.
  EXPECT_EQ(ReadAllBytes(SetupLogFileName()).find("Command failed"), std::string::npos);
}

// Only the data of root's installation is shared: its data folders ("DemoData/" and "Data/")
// and the default backup folder, which Setup creates, give every account full access (mode 0777 and a default
// access list that what is made inside later inherits). Everything else, the program's
// folders and the menu and desktop folders around it, is the installing account's alone:
// root's 0755 whatever its umask, an ordinary account's through its umask, never an access
// list. Folders that existed stay as they were and are not recorded.
TEST_F(SetupEngine, FolderModesAndAccessListsOfARootAndAPerUserInstall) {
  const TPayloadFile program{"ELF"}, page{"<html>"}, form{"{\\rtf1}"}, data{"data"};
  for (bool root : {true, false}) {
    SCOPED_TRACE(root ? "root" : "per-user");
    home.Fresh();
    TRegistryTestRoot registry;  // no earlier installation
    TSetupState& s = SetupState();
    s.isAdmin = root;
    // Root's machine folders, here below the test's home.
    s.startMenuOverride = root ? home.Home() + "share/applications/" : "";
    const std::string pgm = root ? home.Home() + "opt/Tessaro/" : home.Pgm();
    const std::string menu =
        root ? s.startMenuOverride : home.Home() + ".local/share/applications/";
    std::filesystem::create_directories(home.Home() + ".local");
    // .local exists beforehand with mode 0700, so the run must leave it as found and not record
    // it.
    ASSERT_EQ(chmod((home.Home() + ".local").c_str(), 0700), 0);
    // Root's path command names the registry key, version, language, program folder, data folder
    // and menu folder itself. The per-user run uses kPathLine.
    const std::string path =
        root ? "action=path,Registry=Merivan\\Tessaro,Version=1.0,Lng=DE,PgmPath=" + pgm +
                   ",DataPath=*PgmPath*DemoData\\,MyStartMenu=*StartMenu*"
             : std::string(kPathLine);
    bool ok = false;
    {
      // With umask 077 the run shows which modes follow the umask. For a per-user install 0755
      // becomes 0700, while root's folders must still come out 0755.
      TUmaskScope strict(077);
      ok = Run({path, SaveLine("*PgmPath*Tessaro", program, ",Mode=755"),
                SaveLine("*PgmPath*Help/de/index.html", page),
                SaveLine("*PgmPath*Formulare/Formular1 Ausgabe.rtf", form),
                SaveLine("*DataPath*Data.ada", data),
                "action=icon,lnk=*MyStartMenu*Tessaro.lnk,file=*PgmPath*Tessaro",
                "action=icon,lnk=*Desktop*Tessaro.lnk,file=*PgmPath*Tessaro",
                "action=uninst,name=Tessaro"},
               {program, page, form, data});
    }
    ASSERT_TRUE(ok) << s.errorText;

    // Only in root's install are these folders made and opened to every account.
    const std::vector<std::string> shared = {pgm + "Backup/", pgm + "Data/", pgm + "DemoData/"};
    // Folders the run is expected to create. The per-user list adds .local/opt, DemoData,
    // .local/share and the menu; Backup and Data are not made.
    std::vector<std::string> expected = {pgm, pgm + "Formulare/", pgm + "Help/", pgm + "Help/de/",
                                         home.Home() + "Desktop/"};
    if (root) {
      expected.insert(expected.end(), {home.Home() + "opt/", home.Home() + "share/", menu});
      expected.insert(expected.end(), shared.begin(), shared.end());
    } else {
      expected.insert(expected.end(), {home.Home() + ".local/opt/", pgm + "DemoData/",
                                       home.Home() + ".local/share/", menu});
    }
    // createdFolders is compared with a sorted list, so the order of creation does not matter.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(s.createdFolders, expected);
    if (!root) {
      for (const char* folder : {"Backup", "Data"})
        EXPECT_FALSE(Exists(pgm + folder)) << folder << ": the program makes it when it needs it";
    }
    for (const std::string& folder : s.createdFolders) {
      struct stat st {};
      ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
      const bool isShared = root && std::find(shared.begin(), shared.end(), folder) != shared.end();
      // Shared folders get 0777, root's other folders 0755, and a per-user install's folders 0700
      // through the umask.
      EXPECT_EQ(st.st_mode & 07777, isShared ? 0777u : root ? 0755u : 0700u) << folder;
      EXPECT_EQ(st.st_uid, geteuid()) << folder;
      // Only shared folders carry a default access list, and none of the folders carries an
      // extended one.
      EXPECT_EQ(DefaultAccessListText(folder), isShared ? "u::rwx,g::rwx,o::rwx" : "") << folder;
      EXPECT_EQ(ExtendedAccessListText(folder), "") << folder;
    }
    EXPECT_EQ(ModeOf(home.Home() + ".local"), 0700u) << "an existing folder is left alone";
    EXPECT_EQ(DefaultAccessListText(home.Home() + ".local"), "");

    // The files: the program's are the installer's, the shared data everybody's.
    const struct {
      std::string file;
      unsigned rootMode, userMode;
    } files[] = {
        {pgm + "Tessaro", 0755, 0700},
        {pgm + "Help/de/index.html", 0644, 0600},
        {pgm + "Formulare/Formular1 Ausgabe.rtf", 0644, 0600},
        {pgm + "uninstall", 0755, 0700},
        {menu + "Tessaro.desktop", 0644, 0600},
        {menu + "Tessaro-uninstall.desktop", 0644, 0600},
        {home.Home() + "Desktop/Tessaro.desktop", 0755, 0700},
        {pgm + "DemoData/Data.ada", 0666, 0600},
    };
    // The per-user modes are the root modes masked by umask 077: 0755 gives 0700, 0644 gives 0600,
    // and 0666 gives 0600.
    for (const auto& f : files) {
      EXPECT_EQ(ModeOf(f.file), root ? f.rootMode : f.userMode) << f.file;
      EXPECT_EQ(ExtendedAccessListText(f.file), "") << f.file;
    }

    // What the program makes in root's data folder later is everybody's, whatever its
    // user's umask; in an account's own installation it is that account's.
    const std::string dataFolder = pgm + "DemoData/";
    {
      TUmaskScope strict(077);
      // Created with 0666 under umask 077. In root's data folder the default access list gives
      // 0666; without it, 0600.
      const int fd = open((dataFolder + "Log.alg").c_str(), O_CREAT | O_WRONLY, 0666);
      ASSERT_GE(fd, 0);
      close(fd);
      // mkdir with 0777 gives 0777 below root's data folder and 0700 elsewhere, and the new folder
      // inherits the default access list.
      ASSERT_EQ(mkdir((dataFolder + "TimeTravel").c_str(), 0777), 0);
    }
    EXPECT_EQ(ModeOf(dataFolder + "Log.alg"), root ? 0666u : 0600u);
    EXPECT_EQ(ModeOf(dataFolder + "TimeTravel"), root ? 0777u : 0700u);
    EXPECT_EQ(DefaultAccessListText(dataFolder + "TimeTravel"), root ? "u::rwx,g::rwx,o::rwx" : "");
    // Removes what this pass made, so the next pass starts from folders that do not exist yet.
    std::filesystem::remove_all(home.Home() + ".local");
    std::filesystem::remove_all(home.Home() + "Desktop");
  }
}

// An earlier version opened every folder it created to every account. Installing over it
// takes that back from every folder of the program and from the menu folder it created;
// the data folder stays shared.
TEST_F(SetupEngine, AnUpdateNarrowsWhatAnEarlierVersionOpened) {
  SetupState().isAdmin = true;
  // Root's menu folder is moved below the test's home, as in the test before.
  SetupState().startMenuOverride = home.Home() + "share/applications/";
  const std::string pgm = home.Home() + "opt/Tessaro/";
  const std::string path =
      "action=path,Registry=Merivan\\Tessaro,Version=1.0,Lng=DE,PgmPath=" + pgm +
      ",DataPath=*PgmPath*DemoData\\,MyStartMenu=*StartMenu*";
  const TPayloadFile program{"ELF"}, page{"<html>"};
  const std::vector<std::string> commands = {
      path, SaveLine("*PgmPath*Tessaro", program, ",Mode=755"),
      SaveLine("*PgmPath*Help/index.html", page),
      "action=icon,lnk=*MyStartMenu*Tessaro.lnk,file=*PgmPath*Tessaro",
      "action=uninst,name=Tessaro"};
  // The first run installs; the folders listed next are then opened to everybody, as the earlier
  // version did.
  ASSERT_TRUE(Run(commands, {program, page})) << SetupState().errorText;
  const std::vector<std::string> opened = {pgm, pgm + "Help/", SetupState().startMenuOverride,
                                           pgm + "DemoData/"};
  // GrantUsersFullAccess opens each listed folder to all accounts before the second run.
  for (const std::string& folder : opened) ASSERT_TRUE(GrantUsersFullAccess(folder)) << folder;

  // After Fresh, root and its menu folder are set again before the same commands run over the
  // opened folders.
  home.Fresh();
  SetupState().isAdmin = true;
  SetupState().startMenuOverride = home.Home() + "share/applications/";
  ASSERT_TRUE(Run(commands, {program, page})) << SetupState().errorText;
  for (const std::string& folder : opened) {
    const bool data = folder == pgm + "DemoData/";
    // After the update the data folder stays 0777 with its default access list, and every other
    // folder goes back to 0755 without one.
    EXPECT_EQ(ModeOf(folder), data ? 0777u : 0755u) << folder;
    EXPECT_EQ(DefaultAccessListText(folder), data ? "u::rwx,g::rwx,o::rwx" : "") << folder;
  }
  EXPECT_TRUE(SetupState().createdFolders.empty()) << "every folder was there already";
}

// Versions are normalised ("2.1" -> "02.10") and compared as text; the dated versions of
// the program ("2008-04") compare as they are.
TEST_F(SetupEngine, Versions) {
  struct TCase {
    const char* a;
    const char* b;
    int expected;
  };
  // Worked examples: "2.10" against "2.9" compares 02.10 with 02.90, giving -1. " 2.1 " is trimmed
  // to 02.10 and equals "2.10". "123.4" stays as it is, and against "99.90" the text comparison of
  // '1' and '9' gives -1.
  const TCase cases[] = {
      {"10.0", "2.1", 1},        {"2.1", "10.0", -1},
      {"2.10", "2.9", -1},       {"2.9", "2.10", 1},
      {" 2.1 ", "2.10", 0},      {"2009-01", "2008-04", 1},
      {"2008-04", "2008-04", 0}, {"2008-04", "2008-11", -1},
      {"123.4", "99.9", -1},  // as text: the scheme knows no three-digit major version
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CompareSetupVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  // ".5" gets a leading 00 and a trailing zero, giving 00.50. Dated versions and the three-digit
  // major version are kept unchanged.
  for (const auto& [version, normal] :
       std::vector<std::pair<const char*, const char*>>{{"2.1", "02.10"},
                                                        {"10.0", "10.00"},
                                                        {".5", "00.50"},
                                                        {"123.4", "123.4"},
                                                        {"2008-04", "2008-04"},
                                                        {" 1.0 ", "01.00"}})
    EXPECT_EQ(NormalizeSetupVersion(version), normal) << version;

  TRegistryStore store;
  const std::string key = "\\SOFTWARE\\Merivan\\Tessaro";
  TSetupState& s = SetupState();
  // registryKey has no leading backslash, while the key the store writes to has one.
  s.registryKey = "SOFTWARE\\Merivan\\Tessaro";
  const std::string exec = home.Home() + "Tessaro";
  struct TInstalled {
    const char* mine;
    const char* installed;
    bool execExists;
    bool newer;
  };
  // Newer is true only when the installed version compares higher and its Exec file exists. An
  // empty version on either side gives false, and so do pairs of different forms, such as 2.1
  // against 2010 or 2008-04 against 2009.01.
  const TInstalled installed[] = {
      {"2.1", "10.0", true, true},         {"2.1", "10.0", false, false},
      {"10.0", "2.1", true, false},        {"2.9", "2.10", true, false},
      {"", "10.0", true, false},           {"2.1", "", true, false},
      {"2.1", "2010", true, false},        {"2008-04", "2009-01", true, true},
      {"2008-04", "2009.01", true, false},
  };
  for (const TInstalled& c : installed) {
    s.version = c.mine;
    ASSERT_TRUE(store.WriteString(TRegScope::User, key, "Ver", c.installed));
    ASSERT_TRUE(store.WriteString(TRegScope::User, key, "Exec", exec));
    // Creates or removes the registered program file, so execExists decides whether the
    // installation is taken to be there.
    if (c.execExists) WriteAllBytes(exec, "x");
    else std::filesystem::remove(exec);
    EXPECT_EQ(NewerVersionInstalled(), c.newer) << c.mine << " / " << c.installed;
  }
}

// The command list shipped gives the version in the scheme the program registers, so an
// older setup is told that the installed program is newer, and the same one is not.
TEST_F(SetupEngine, TheShippedVersionAgainstTheOneTheProgramRegisters) {
  std::vector<std::string> lines;
  // Reads the Setup.cmd that ships; if several lines start with action=path, the last one is used.
  ASSERT_EQ(LoadTextFile(TESSARO_SETUP_RESOURCES "/Setup.cmd", lines), ltfRead);
  std::string pathLine;
  for (const std::string& line : lines)
    if (line.rfind("action=path,", 0) == 0) pathLine = line;
  TQStringList cmd;
  // The path line is parsed as comma text, and its Version value is compared with
  // kRegistryVersion.
  cmd.SetCommaText(pathLine);
  const std::string shipped = cmd.Value("Version");
  EXPECT_EQ(shipped, kRegistryVersion);

  TRegistryStore store;
  const std::string key = "\\SOFTWARE\\Merivan\\Tessaro";
  SetupState().registryKey = "SOFTWARE\\Merivan\\Tessaro";
  WriteAllBytes(home.Home() + "Tessaro", "x");
  ASSERT_TRUE(store.WriteString(TRegScope::User, key, "Exec", home.Home() + "Tessaro"));
  ASSERT_TRUE(store.WriteString(TRegScope::User, key, "Ver", kRegistryVersion));
  SetupState().version = shipped;
  // The same version is not newer. The installed version beats 2007-11 but not 2009-01.
  EXPECT_FALSE(NewerVersionInstalled());
  SetupState().version = "2007-11";
  EXPECT_TRUE(NewerVersionInstalled());
  SetupState().version = "2009-01";
  EXPECT_FALSE(NewerVersionInstalled());
}

TEST_F(SetupEngine, MenuAndDesktopEntries) {
  std::filesystem::create_directories(home.Pgm());
  const std::vector<std::string> commands = {
      kPathLine, "action=icon,lnk=*MyStartMenu*Tessaro.lnk,file=*PgmPath*Start,icon=*PgmPath*T.png",
      BuildCommaText({"action=icon", "lnk=*Desktop*Tessaro.LNK", "file=*PgmPath*Start",
                      "param=\"a b\" $x"}),
      "action=desktopini,path=*PgmPath*,icon=*PgmPath*x.ico"};
  for (bool desktop : {false, true}) {
    home.Fresh();
    // desktopLink decides whether the desktop icon command writes a launcher on the desktop.
    SetupState().desktopLink = desktop;
    ASSERT_TRUE(Run(commands)) << SetupState().errorText;
    const std::string menu = home.Home() + ".local/share/applications/Tessaro.desktop";
    const std::string onDesktop = home.Home() + "Desktop/Tessaro.desktop";
    // The menu entry quotes the program in Exec, sets Path to the program folder and the icon, and
    // is written as an ordinary 0644 file.
    EXPECT_EQ(ReadAllBytes(menu),
              "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Tessaro\nExec=\"" + home.Pgm() +
                  "Start\"\nPath=" + home.Pgm() + "\nIcon=" + home.Pgm() +
                  "T.png\nTerminal=false\n");
    EXPECT_EQ(ModeOf(menu), 0644u);
    EXPECT_EQ(Exists(onDesktop), desktop);
    if (desktop) {
      // In the file, "a b" stays one quoted argument and $x becomes "\\$x": a backslash escape
      // inside the quotes, then doubled by string escaping.
      EXPECT_NE(ReadAllBytes(onDesktop).find("Exec=\"" + home.Pgm() + "Start\" \"a b\" \"\\\\$x\"\n"),
                std::string::npos)
          << ReadAllBytes(onDesktop);
      EXPECT_EQ(ModeOf(onDesktop), 0755u) << "a launcher on the desktop may be started";
    }
    // The icon file named by desktopini does not exist yet, so neither Desktop.ini nor .directory
    // is written.
    EXPECT_FALSE(Exists(home.Pgm() + "Desktop.ini"));
    EXPECT_FALSE(Exists(home.Pgm() + ".directory")) << "no icon, no folder icon";
  }
  // With its icon there, the folder gets it through the ".directory" desktop entry, which
  // the uninstaller removes with the rest.
  home.Fresh();
  // Once the icon file exists, the same commands write .directory, which is the last file recorded
  // in writtenFiles.
  WriteAllBytes(home.Pgm() + "x.ico", "icon");
  ASSERT_TRUE(Run(commands)) << SetupState().errorText;
  EXPECT_EQ(ReadAllBytes(home.Pgm() + ".directory"),
            "[Desktop Entry]\nIcon=" + home.Pgm() + "x.ico\n");
  EXPECT_EQ(SetupState().writtenFiles.back(), home.Pgm() + ".directory");
  // Quoting in Exec: inside quotes a backslash escape, then string escaping doubles it.
  EXPECT_EQ(DesktopExecArgument("/opt/my prog/T"), "\"/opt/my prog/T\"");
  EXPECT_EQ(DesktopExecArgument("a\"b`c$d\\e%f"), "\"a\\\\\"b\\\\`c\\\\$d\\\\\\\\e%%f\"");
}

TEST_F(SetupEngine, TheProgramStartsFromAnArgumentList) {
  const TPayloadFile program{"ELF"};
  // The params value holds one quoted argument with doubled quotes, followed by the word second.
  // The doubled quotes become single ones, and the semicolon and everything after it stay inside
  // the first argument.
  ASSERT_TRUE(Run({kPathLine, SaveLine("*PgmPath*Tessaro", program, ",Mode=755"),
                   BuildCommaText({"action=exec",
                                   "params=\"aftersetup \"\"x\"\" ; rm -rf ~\" second"})},
                  {program}));
  // The start is recorded in home.started: program, arguments and options.
  ASSERT_TRUE(StartInstalledProgram());
  ASSERT_EQ(home.started.size(), 1u);
  EXPECT_EQ(home.started[0].program, home.Pgm() + "Tessaro");
  // Two arguments come out; the shell characters are only text inside the first one.
  EXPECT_EQ(home.started[0].args,
            (std::vector<std::string>{"aftersetup \"x\" ; rm -rf ~", "second"}));
  // The program starts detached, with the program folder as its working folder.
  EXPECT_TRUE(home.started[0].options.detach);
  EXPECT_EQ(home.started[0].options.workDir, home.Pgm());
  // Runs of spaces separate arguments, and "" gives an empty argument.
  EXPECT_EQ(SplitProgramParams("  a  \"\" b"), (std::vector<std::string>{"a", "", "b"}));
}

TEST_F(SetupEngine, AnEarlierInstallationGivesTheFolders) {
  TRegistryStore store;
  const std::string key = "\\SOFTWARE\\Merivan\\Tessaro";
  const std::string earlier = home.Home() + "apps/Tessaro/";
  std::filesystem::create_directories(earlier);
  // The registry names an earlier installation in another folder, with its own data folder.
  ASSERT_TRUE(store.WriteString(TRegScope::User, key, "Exec", earlier + "Tessaro"));
  ASSERT_TRUE(store.WriteString(TRegScope::User, key, "DataPath", "/srv/tessaro"));
  // A program started from a build folder registers itself too: no installation of ours.
  ASSERT_TRUE(Run({kPathLine}, {}, true));
  EXPECT_EQ(SetupState().pgmPath, home.Pgm());
  EXPECT_EQ(SetupState().dataPath, home.Pgm() + "DemoData/");

  home.Fresh();
  // With an uninstall file beside it, the earlier folder becomes the program folder. The
  // registry's data folder is taken, with a trailing slash added, and dataPathFromRegistry is set.
  WriteAllBytes(earlier + "uninstall", "ours");
  ASSERT_TRUE(Run({kPathLine}, {}, true));
  EXPECT_EQ(SetupState().pgmPath, earlier);
  EXPECT_EQ(SetupState().dataPath, "/srv/tessaro/");
  EXPECT_TRUE(SetupState().dataPathFromRegistry);
  EXPECT_EQ(SetupState().language, "DE");
  EXPECT_EQ(SetupState().version, "1.0");
}

}  // namespace
