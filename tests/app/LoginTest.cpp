/*
 * Tests the login path from choosing the data root, through the client grid, opening the store,
 * checking name and password and granting rights, to automatic and time-travel logins, logout and
 * changing the client. Each test builds a TLoginEnv whose temporary folders, login state and
 * recording interaction the assertions read. Stores are prepared through TStoreMaker and committed
 * before OpenDataStore reads them. Questions are answered from env.ui.answers, or by the
 * recorder's own answer when none is queued, and messages collect in env.ui.messages. A test can
 * thus check both what was said and what the store, the files and the session became.
 */
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/BackupRequesterUnit.h"
#include "app/FrameLoginUnit.h"
#include "app/TessaroMain.h"
#include "app/UnitTR100Win.h"
#include "basic/widgets/DialogRunner.h"
#include "app/LoginTestSupport.h"
#include "basic/FileCtrl2.h"
#include "basic/RegistryUnit.h"
#include "basic/DateClock.h"
#include "basic/ValueString.h"
#include "basic/widgets/BasicsGridUnit.h"
#include "basic/widgets/QtGlue.h"
#include "data/ClientSessionUnit.h"
#include "data/ItemsLock.h"
#include "data/LockingRelations.h"
#include "data/StockUnit.h"
#include "data/TimeTravelUnit.h"

namespace {

// ---------------------------------------------------------------------------------------
// The data root.

TEST(LoginDataRoot, SwitchThenDataFileFolderThenSettingThenDemoData) {
  // Each case gives the sources in the order the initialisers fill them (path switch, data-file
  // switch, setting, program folder) and the root expected from ResolveDataRoot.
  struct Case {
    TDataRootSources in;
    std::string root;
  };
  const std::string prog = "/opt/tessaro/";
  // Read row by row, a path switch wins. Without it, the data file's folder is used
  // ("/srv/b/Data.ada" gives "/srv/b/"), and the setting comes only after that, trimmed of blanks.
  // Relative values are taken below the program folder: "Daten" gives "/opt/tessaro/Daten/", and
  // "copy/2026-01.ada" gives "/opt/tessaro/copy/" even though a setting exists. When everything is
  // blank, the result is "DemoData/" below the program folder.
  const Case cases[] = {
      {{"/srv/a", "/srv/b/Data.ada", "/srv/c", prog}, "/srv/a/"},
      {{"", "/srv/b/Data.ada", "/srv/c", prog}, "/srv/b/"},
      {{"", "", "  /srv/c/  ", prog}, "/srv/c/"},
      {{"", "", "Daten", prog}, "/opt/tessaro/Daten/"},
      {{"", "copy/2026-01.ada", "/srv/c", prog}, "/opt/tessaro/copy/"},
      {{"  ", "", "   ", prog}, "/opt/tessaro/DemoData/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolveDataRoot(c.in), c.root) << c.in.dataPathSwitch << "|" << c.in.dataFileSwitch;
}

TEST(LoginDataRoot, ShowLoginPageTakesTheSwitchOnceAndKeepsAChosenDataPath) {
  // Root and path are emptied after construction, so PrepareLoginPage has to fill both from the
  // "datapath=" switch on the environment's command line.
  TLoginEnv env({"datapath=/srv/shared"});
  env.state.DataRoot.clear();
  env.state.DataPath.clear();
  PrepareLoginPage();
  EXPECT_EQ(env.state.DataRoot, "/srv/shared/");
  EXPECT_EQ(env.state.DataPath, "/srv/shared/");
  // A path chosen between two preparations must survive the second call, so the switch may not
  // overwrite it again.
  env.state.DataPath = "/srv/other/";
  PrepareLoginPage();
  EXPECT_EQ(env.state.DataPath, "/srv/other/");
}

// ---------------------------------------------------------------------------------------
// The login check and the rights.

TEST(LoginCheck, NamesAndPasswordsCompareTrimmedThroughThe1252UpperCase) {
  TLoginEnv env;
  int32_t alice, baer, gone;
  {
    // The nameless user and the deleted user "Gone" are made on purpose, so the cases can show
    // that neither can be matched even with their own passwords.
    TStoreMaker maker(env.Data());
    alice = maker.User("Alice", "GEHEIM");
    baer = maker.User("B\xE4r", "\xC4PFEL");
    maker.User("", "LEER");  // a record without a name is nobody
    gone = maker.User("Gone", "X");
    maker.db.MarkDeleted(gone);
    maker.db.Commit();
  }
  ASSERT_TRUE(OpenDataStore());
  TMiniDB& db = *SessionDB();
  struct Case {
    const char* name;
    const char* password;
    bool success;
    int32_t id;
  };
  // Name and password are both trimmed and compared in upper case, so "  ALICE " with " Geheim  "
  // matches Alice/GEHEIM, while "geheim2" does not. An empty name never matches, even though a
  // record exists whose password is "LEER".
  const Case cases[] = {
      {"alice", "geheim", true, alice},
      {"  ALICE ", " Geheim  ", true, alice},
      {"alice", "geheim2", false, 0},
      {"b\xE4r", "\xE4pfel", true, baer},  // ä -> Ä by our table, not by the locale
      {"B\xC4R", "\xC4PFEL", true, baer},
      {"", "LEER", false, 0},
      {"gone", "x", false, 0},
      {"nobody", "", false, 0},
  };
  for (const Case& c : cases) {
    const TLoginMatch m = CheckLogin(db, c.name, c.password);
    EXPECT_EQ(m.success, c.success) << c.name;
    EXPECT_EQ(m.userId, c.id) << c.name;
    // namedUsers stays true in every case, including the failed ones, because the store holds
    // users with names.
    EXPECT_TRUE(m.namedUsers);
  }
  // userName is the name as stored ("Alice"), not as typed ("ALICE").
  EXPECT_EQ(CheckLogin(db, "ALICE", "GEHEIM").userName, "Alice");
}

TEST(LoginCheck, WithoutNamedUsersAnyoneEntersAsNoName) {
  TLoginEnv env;
  {
    TStoreMaker maker(env.Data());
    // A record whose name is only blanks counts as no named user, so any name and any password
    // enter as user 0.
    maker.User("  ", "PW");
  }
  ASSERT_TRUE(OpenDataStore());
  const TLoginMatch m = CheckLogin(*SessionDB(), "whoever", "whatever");
  EXPECT_TRUE(m.success);
  EXPECT_EQ(m.userId, 0);
  EXPECT_FALSE(m.namedUsers);
  // CompleteLogin writes a Login entry naming the NoName user. The history is flushed so that the
  // year's file holds that entry before it is read.
  CompleteLogin(m, "whoever");
  EXPECT_TRUE(Session().LoggedIn);
  EXPECT_EQ(Session().CurrentUserId, 0);
  env.history.Flush();
  const std::string log = ReadAllBytes(env.history.FileNameOf(env.history.CurrentYear()));
  EXPECT_NE(log.find("a=Login"), std::string::npos);
  EXPECT_NE(log.find(HistoryObjectText(icUser, 0, "NoName")), std::string::npos);
}

TEST(LoginRights, NoRightsAnywhereAllowsAllAndUnheldUserAndSettingsRightsAreGranted) {
  TLoginEnv env;
  int32_t plain, clerk, admin;
  {
    TStoreMaker maker(env.Data());
    plain = maker.User("Plain", "");
    clerk = maker.User("Clerk", "");
  }
  ASSERT_TRUE(OpenDataStore());
  TMiniDB& db = *SessionDB();
  // No user in the store has a rights field, so someUserHasRights is false and every level after
  // login is rlYes.
  TLoginUserList users = ListLoginUsers(db);
  EXPECT_FALSE(users.someUserHasRights);
  TRightLevels all = RightsAfterLogin(db, plain, users.someUserHasRights);
  for (uint8_t level : all) EXPECT_EQ(level, rlYes);

  // Clerk may issue only; nobody holds rights 4 and 9: the logged-in user gets them, so the
  // users and the settings can still be looked after.
  ResetLoginState();
  {
    TStoreMaker maker(env.Data());
    // maker.Rights builds Clerk's "rg" value from the digit string. The expectations below are
    // what the test requires of it: rtIssue yes and rtKeys no.
    maker.db.SetField(clerk, fkRights, maker.Rights(clerk, "1111121111111"));
    maker.db.Commit();
  }
  ASSERT_TRUE(OpenDataStore());
  TMiniDB& db2 = *SessionDB();
  users = ListLoginUsers(db2);
  EXPECT_TRUE(users.someUserHasRights);
  // Once some user holds rights, each user's own record decides their levels; rtUsers and
  // rtSettings are the exceptions while no one holds them.
  TRightLevels levels = RightsAfterLogin(db2, clerk, true);
  EXPECT_EQ(levels[rtIssue], rlYes);
  EXPECT_EQ(levels[rtKeys], rlNo);
  EXPECT_EQ(levels[rtUsers], rlYes);
  EXPECT_EQ(levels[rtSettings], rlYes);
  levels = RightsAfterLogin(db2, plain, true);  // no "rg" of his own: nothing but 4 and 9
  EXPECT_EQ(levels[rtIssue], rlNone);
  EXPECT_EQ(levels[rtUsers], rlYes);

  // Once an administrator holds them, the others keep their own levels.
  ResetLoginState();
  {
    TStoreMaker maker(env.Data());
    // Admin holds every right, so rtUsers and rtSettings now have a holder, and Clerk's own rlNo
    // for them stands.
    admin = maker.User("Admin", "");
    maker.db.SetField(admin, fkRights, maker.Rights(admin, "2222222222222"));
    maker.db.Commit();
  }
  ASSERT_TRUE(OpenDataStore());
  levels = RightsAfterLogin(*SessionDB(), clerk, true);
  EXPECT_EQ(levels[rtUsers], rlNo);
  EXPECT_EQ(levels[rtSettings], rlNo);
}

// ---------------------------------------------------------------------------------------
// The client grid.

TMandantInfoRec Client(const std::string& name, const std::string& title,
                       const std::string& text2 = "", const std::string& folder = "") {
  // Builds a client record for the grid and frame tests. In each list, the first record serves as
  // the header that decides the columns.
  TMandantInfoRec r;
  r.Name = name;
  r.Title = title;
  r.Text2 = text2;
  r.DataFolder = folder;
  return r;
}

TEST(LoginMandantGrid, HeaderDecidesColumnsAndLastSubscriberIsPreselected) {
  TLoginEnv env;
  // Header with a name and two text fields: three columns.
  TMandantList list = {Client("Mandant", "Titel", "Ort"), Client("Nord", "Werk Nord", "Kiel"),
                       Client("Sued", "Werk S\xFC" "d", "", "sued")};
  // The preselected key is that of list[2], so selectedRow is 2. Every cell starts with a blank,
  // and Sued's empty Text2 still gives the cell " " because the header has a third column.
  // rowObject maps grid row 1 back to list index 1.
  TMandantGridModel m = BuildMandantGrid(list, MandantKey(list[2]));
  EXPECT_EQ(m.cols, 3);
  EXPECT_EQ(m.rows, 3);
  EXPECT_EQ(m.cells[0], (std::vector<std::string>{" Mandant", " Titel", " Ort"}));
  EXPECT_EQ(m.cells[2], (std::vector<std::string>{" Sued", " Werk S\xFC" "d", " "}));
  EXPECT_EQ(m.selectedRow, 2);
  EXPECT_EQ(m.rowObject[1], 1);

  // Header without a name: its first text field takes column 0.
  list = {Client("", "Titel"), Client("Nord", "Werk Nord")};
  // The header's Name is empty, so Title alone gives a column, and Nord's Title fills column 0. No
  // key is passed, so no row is selected (-1).
  m = BuildMandantGrid(list, "");
  EXPECT_EQ(m.cols, 1);
  EXPECT_EQ(m.cells[1][0], " Werk Nord");
  EXPECT_EQ(m.selectedRow, -1);

  // Header without any text field: "ID" and "Title" stand in, rows filled again.
  list = {Client("", ""), Client("Nord", "Werk Nord")};
  // BuildMandantGrid writes "ID" and "Title" into list[0] itself, so the caller's list changes.
  // The rows are then built against that filled header.
  m = BuildMandantGrid(list, "");
  EXPECT_EQ(list[0].Name, "ID");
  EXPECT_EQ(list[0].Title, "Title");
  EXPECT_EQ(m.cols, 2);
  EXPECT_EQ(m.cells[0], (std::vector<std::string>{" ID", " Title"}));
  EXPECT_EQ(m.cells[1], (std::vector<std::string>{" Nord", " Werk Nord"}));

  // Header only: the grid stays empty and its header row chooses nothing.
  list = {Client("Mandant", "Titel")};
  m = BuildMandantGrid(list, "");
  // A header alone still gives two rows. The second is an empty placeholder, and its rowObject of
  // -1 makes a double click on it choose nothing.
  EXPECT_EQ(m.rows, 2);
  EXPECT_EQ(m.cells[1], (std::vector<std::string>{"", ""}));
  EXPECT_EQ(m.rowObject[1], -1);

  // A long name is cut to 32 characters with its leading blank.
  list = {Client("Mandant", ""), Client(std::string(31, 'x'), "")};
  // 31 'x' plus the leading blank make the 32 characters expected.
  m = BuildMandantGrid(list, "");
  EXPECT_EQ(m.cells[1][0].size(), 32u);
}

TEST(LoginMandantGrid, FrameChoosesOnlyARealClient) {
  TLoginEnv env;
  int chosen = 0;
  TFrameLogin frame;
  // Returning false makes the opening fail, which must leave the frame at the client choice.
  frame.OnDatabaseChosen = [&] {
    ++chosen;
    return false;
  };
  LoginState().Clients = {Client("Mandant", "Titel"), Client("Nord", "Werk Nord", "", "nord")};
  // The stored LastSubscriber key makes FillMandantGrid select row 1.
  RegWriteString(false, "LastSubscriber", MandantKey(LoginState().Clients[1]));
  frame.FillMandantGrid();
  EXPECT_EQ(GridRowCount(frame.MandantGrid), 2);
  EXPECT_EQ(GridSelectedRow(frame.MandantGrid), 1);
  // With no row selected, the double click must not reach OnDatabaseChosen.
  GridClearSelection(frame.MandantGrid);
  frame.MandantGridDblClick();
  EXPECT_EQ(chosen, 0);
  GridSelectRow(frame.MandantGrid, 1);
  frame.MandantGridDblClick();
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(env.state.CurrentMandant.Name, "Nord");
  // The client's DataFolder "nord" is placed below the data root and given a trailing slash.
  EXPECT_EQ(env.state.DataPath, env.Data() + "nord/");
  EXPECT_EQ(RegReadString(false, "LastSubscriber"), MandantKey(LoginState().Clients[1]));
  // The opening failed: back at the client choice.
  EXPECT_TRUE(frame.ClientChoiceVisible());
}

// ---------------------------------------------------------------------------------------
// Opening failures.

TEST(LoginOpen, AFolderThatCannotBeMadeGivesText2AndReadOnlyWithoutStore) {
  TLoginEnv env;
  // A file named "afile" stands where a folder would have to be, so "afile/data/" can never be
  // created.
  WriteAllBytes(env.dir.File("afile"), "x");
  env.state.DataPath = env.dir.Dir() + "afile/data/";
  EXPECT_FALSE(OpenDataStore());
  EXPECT_TRUE(env.state.ReadOnlyMode);
  EXPECT_FALSE(LoginState().StoreOpen);
  ASSERT_EQ(env.ui.messages.size(), 1u);
  EXPECT_EQ(env.ui.messages[0].kind, TMsgKind::Error);
  // The failure is shown as one error with message 2 and the path. The run switches to read-only,
  // and the store stays closed.
  EXPECT_EQ(env.ui.messages[0].text, LoginTextFmt(2, env.state.DataPath));

  // A file where the data folder itself should be is named as such.
  env.ui.Clear();
  env.state.DataPath = env.dir.Dir() + "afile/";
  EXPECT_FALSE(OpenDataStore());
  ASSERT_EQ(env.ui.messages.size(), 1u);
  // When the data path itself is the file, message 109 is shown instead of 2.
  EXPECT_EQ(env.ui.messages[0].text, LoginTextFmt(109, env.state.DataPath));

  // The next opening judges afresh.
  env.ui.Clear();
  env.state.DataPath = env.Data();
  // A good path opens and clears ReadOnlyMode, so a failed opening leaves nothing behind for the
  // next one.
  EXPECT_TRUE(OpenDataStore());
  EXPECT_FALSE(env.state.ReadOnlyMode);
}

// The opening runs in a child process that leaves root's rights, so the folder is one its
// user cannot write on every machine, also where the tests run as root.
TEST(LoginOpen, AFolderWithoutWriteRightsGivesText2) {
  TLoginEnv env;
  const std::string locked = env.Data() + "locked/";
  PfMakeFolders(locked);
  // Another user reaches the folder and may read it, as a station on a shared folder does.
  ASSERT_EQ(chmod(env.dir.Dir().c_str(), 0755), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  env.state.DataPath = locked;
  EXPECT_EQ(ExitCodeInChild(env.dir,
                            [&] {
                              // Each return code names the step that failed. 1 means root's rights
                              // could not be left, 6 that the folder could not be listed, and 2
                              // that the store opened anyway. 3 means the run stayed writable, 4 a
                              // wrong number of messages (printed to stderr), and 5 a wrong text.
                              if (!LeaveRootRights()) return 1;
                              // Reached and read, only not written.
                              std::error_code error;
                              std::filesystem::directory_iterator listing(locked, error);
                              if (error) return 6;
                              if (OpenDataStore()) return 2;
                              if (!env.state.ReadOnlyMode) return 3;
                              if (env.ui.messages.size() != 1) {
                                fprintf(stderr, "said: %s\n", env.ui.AllText().c_str());
                                return 4;
                              }
                              return env.ui.messages[0].text == LoginTextFmt(2, locked) ? 0 : 5;
                            }),
            0);
  // Write rights come back on the folder after the child has finished.
  chmod(locked.c_str(), 0755);
}

// The user answers a question by letting the other workstation go first.
class TReleasingInteraction : public TRecordingInteraction {
 public:
  // Runs after the question has been recorded and before the answer, so the test can change the
  // world between asking and retrying.
  std::function<void()> onAsk;
  int Ask(TMsgKind kind, const std::string& text, TAskButtons buttons) override {
    TRecordingInteraction::Ask(kind, text, buttons);
    if (onAsk) onAsk();
    // mrYes is taken as the retry.
    return mrYes;
  }
};

TEST(LoginOpen, ABusyReservationOffersARetryInsteadOfEndingTheProgram) {
  TLoginEnv env;
  { TStoreMaker maker(env.Data()); maker.User("Alice", ""); }
  TAccessProtectionRegistry other;
  // A second registry acquires and reserves the store's lock file, as another workstation would,
  // so this opening finds the reservation busy.
  TAccessProtection* otherLock = other.Acquire(env.Data() + "Data.wpf");
  int ticket = -1;
  ASSERT_TRUE(otherLock->Reserve(ticket));

  // Refused retry: the store stays closed, nothing ends.
  EXPECT_FALSE(OpenDataStore());
  // One question, 102, names the data folder. The recorder's own answer declines the retry, and
  // the program goes on with the store closed.
  ASSERT_EQ(env.ui.questions.size(), 1u);
  EXPECT_EQ(env.ui.questions[0], LoginTextFmt(102, env.Data()));
  EXPECT_FALSE(LoginState().StoreOpen);

  // Retry after the other workstation let go: the store opens.
  TReleasingInteraction retry;
  // For the rest of the test, questions go to `retry` instead of env.ui, so the count is read from
  // retry.questions.
  TUserInteractionScope scope(retry);
  // The other workstation lets go while the question is open, so the retry that follows the yes
  // finds the reservation free.
  retry.onAsk = [&] { otherLock->Release(ticket); };
  EXPECT_TRUE(OpenDataStore());
  EXPECT_EQ(retry.questions.size(), 1u);
  EXPECT_TRUE(LoginState().StoreOpen);
  EXPECT_FALSE(env.state.ReadOnlyMode);
  // Releases the lock object acquired above.
  other.Release(otherLock);
}

// A folder where the lock file belongs: no station holds the reservation, so no retry is
// offered; the message names the file and the cause, and nothing ends.
TEST(LoginOpen, ALockFileThatCannotBeUsedIsNamedWithItsCauseNotOfferedARetry) {
  TLoginEnv env;
  {
    TStoreMaker maker(env.Data());
    maker.User("Alice", "");
  }
  // The lock file is swapped for a folder of the same name, so using it fails with EISDIR.
  std::filesystem::remove(env.Data() + "Data.wpf");
  std::filesystem::create_directory(env.Data() + "Data.wpf");
  EXPECT_FALSE(OpenDataStore());
  // No workstation holds a reservation here, so no retry is asked for.
  EXPECT_TRUE(env.ui.questions.empty());
  ASSERT_EQ(env.ui.messages.size(), 1u);
  // LockFileFailedText builds the message from text 111, the file's name and the text for its
  // errno.
  EXPECT_EQ(env.ui.messages[0].text, LockFileFailedText(env.Data() + "Data.wpf", EISDIR));
  EXPECT_NE(env.ui.messages[0].text.find(LoginText(111)), std::string::npos);
  EXPECT_NE(env.ui.messages[0].text.find(env.Data() + "Data.wpf"), std::string::npos);
  EXPECT_FALSE(LoginState().StoreOpen);

  // The causes by their errno.
  EXPECT_NE(LockFileFailedText("f", EACCES).find(LoginText(112)), std::string::npos);
  EXPECT_NE(LockFileFailedText("f", EROFS).find(LoginText(113)), std::string::npos);
  // An errno without a text of its own is shown through text 114 with its number.
  EXPECT_NE(LockFileFailedText("f", EIO).find(LoginTextFmt(114, std::to_string(EIO))),
            std::string::npos);

  // Mended, the store opens.
  std::filesystem::remove(env.Data() + "Data.wpf");
  env.ui.Clear();
  EXPECT_TRUE(OpenDataStore());
  EXPECT_TRUE(LoginState().StoreOpen);
}

TEST(LoginOpen, ADamagedFileShowsTheStoreMessageAndGoesBackToTheClientChoice) {
  TLoginEnv env;
  // Nineteen bytes of text and control bytes that form no store; the length is given so that both
  // trailing bytes are written.
  WriteAllBytes(env.Data() + "Data.ada", std::string("no store at all\r\n\x01\x02", 19));
  TFrameLogin frame;
  // The opening goes through the frame, so the test sees where a failed opening leaves the page.
  frame.OnDatabaseChosen = [] { return OpenDataStore(); };
  LoginState().Clients = {Client("Mandant", "Titel"), Client("", "Haupt")};
  frame.FillMandantGrid();
  GridSelectRow(frame.MandantGrid, 1);
  frame.MandantGridDblClick();
  EXPECT_FALSE(LoginState().StoreOpen);
  EXPECT_TRUE(frame.ClientChoiceVisible());
  EXPECT_TRUE(env.ui.questions.empty());
  ASSERT_FALSE(env.ui.messages.empty());
  const std::string said = env.ui.AllText();
  // The store's own message for the damaged file is 8 or 7 of MultiItemsDBText. Either is
  // accepted, and no question comes before it.
  EXPECT_TRUE(said.find(MultiItemsDBText(8)) != std::string::npos ||
              said.find(MultiItemsDBText(7)) != std::string::npos)
      << said;
  // The file is untouched.
  EXPECT_EQ(ReadAllBytes(env.Data() + "Data.ada"), std::string("no store at all\r\n\x01\x02", 19));
}

TEST(LoginOpen, AStationAlreadyListedOpensReadOnlyAndKeepsTheOtherCopysLocks) {
  TLoginEnv env;
  { TStoreMaker maker(env.Data()); maker.User("Alice", ""); }
  // The station list already names "alice@pc1", and TStationLiveness keeps that entry alive, as a
  // copy running elsewhere would.
  WriteAllBytes(env.Data() + "Data.wpi", "alice@pc1=1\r\n");
  TStationLiveness otherCopy(env.Data() + "Data.wpi", "alice@pc1");
  EXPECT_TRUE(OpenDataStore());
  EXPECT_TRUE(env.state.ReadOnlyMode);
  ASSERT_EQ(env.ui.messages.size(), 1u);
  // Texts 25, 26 and 27 are joined with "\r" into one message.
  EXPECT_EQ(env.ui.messages[0].text,
            LoginText(25) + "\r" + LoginText(26) + "\r" + LoginText(27));
  EXPECT_TRUE(SessionDB()->NoSave);
  EXPECT_EQ(ClientSession().ChangeLog, nullptr);  // no change log for a read-only run
  CompleteLogin(CheckLogin(*SessionDB(), "alice", ""), "alice");
  AfterLogin();
  // Nobody holds rights, yet the read-only run denies the persons' right after login.
  EXPECT_TRUE(RightDenied(rtPersons));
  ResetLoginState();
  // The other copy's line in the station list is still there after this copy closes.
  EXPECT_EQ(ReadAllBytes(env.Data() + "Data.wpi"), "alice@pc1=1\r\n");

  // Once the other copy is gone the next opening may write again.
  otherCopy.Drop();
  env.ui.Clear();
  EXPECT_TRUE(OpenDataStore());
  EXPECT_FALSE(env.state.ReadOnlyMode);
  EXPECT_TRUE(env.ui.messages.empty());
}

TEST(LoginOpen, AMissingStoreBesideOurOtherDataIsAskedForFirst) {
  TLoginEnv env;
  // A history log stands in the folder while Data.ada is missing, so the folder counts as holding
  // data and the opening asks first.
  WriteAllBytes(env.Data() + "Log2025.alg", "\x01\r\na=Login,o=c=1;i=0;n=NoName\r\n");
  EXPECT_FALSE(OpenDataStore());  // the recorder cancels: nothing is made
  ASSERT_EQ(env.ui.questions.size(), 1u);
  // Question 101 names the folder. The recorder's own answer declines, the outcome is Declined and
  // no Data.ada is written.
  EXPECT_EQ(env.ui.questions[0], LoginTextFmt(101, env.Data()));
  EXPECT_FALSE(LoginState().StoreOpen);
  EXPECT_EQ(LoginState().LastOpenOutcome, TOpenOutcome::Declined);
  EXPECT_NE(access((env.Data() + "Data.ada").c_str(), F_OK), 0);

  // The first button is another folder, never the empty store.
  env.ui.Clear();
  // Answer 1 chooses another folder: the opening fails with the outcome ChooseFolder.
  env.ui.answers = {1};
  EXPECT_FALSE(OpenDataStore());
  EXPECT_EQ(LoginState().LastOpenOutcome, TOpenOutcome::ChooseFolder);

  env.ui.Clear();
  // Answer 2 makes the empty store, marked NewStore.
  env.ui.answers = {2};
  EXPECT_TRUE(OpenDataStore());
  EXPECT_TRUE(LoginState().NewStore);

  // An empty folder (a first start) opens without a question.
  ResetLoginState();
  env.ui.Clear();
  // A folder that does not exist yet has no traces of data, so it opens as new without asking.
  env.state.DataPath = env.dir.Dir() + "fresh/";
  EXPECT_TRUE(OpenDataStore());
  EXPECT_TRUE(env.ui.questions.empty());
  EXPECT_TRUE(LoginState().NewStore);
}

// The store's ".bak" may be the only copy of the data left: the question offers to restore
// the newest copy first, and an empty store made instead never replaces that copy.
TEST(LoginOpen, AMissingStoreWithACopyIsRestoredOrKeptAside) {
  TLoginEnv env;
  const std::string d = env.Data();
  int32_t alice;
  {
    TStoreMaker maker(d);
    alice = maker.User("Alice", "");
  }
  // The store is renamed to its ".bak", which is then the only copy of the data.
  ASSERT_EQ(PfRename(d + "Data.ada", d + "Data.ada.bak"), 0);
  const std::string copy = ReadAllBytes(d + "Data.ada.bak");

  // Restore: the store comes back from the copy, the copy stays.
  env.ui.answers = {1};
  ASSERT_TRUE(OpenDataStore());
  ASSERT_EQ(env.ui.questions.size(), 1u);
  EXPECT_NE(env.ui.questions[0].find(d + "Data.ada.bak"), std::string::npos);
  EXPECT_FALSE(LoginState().NewStore);
  EXPECT_TRUE(SessionDB()->HasRecord(alice));
  EXPECT_EQ(ReadAllBytes(d + "Data.ada.bak"), copy);
  ResetLoginState();

  // An empty store instead: the old copy is renamed aside first and survives its saves.
  ASSERT_EQ(PfRename(d + "Data.ada", d + "Data.ada.bak"), 0);
  env.ui.Clear();
  // Answer 3 makes an empty store instead. The two commits that follow make the store save twice
  // over the folder holding the old copy.
  env.ui.answers = {3};
  ASSERT_TRUE(OpenDataStore());
  EXPECT_TRUE(LoginState().NewStore);
  SessionDB()->NewNamedRecord(icUser, "Bob", "");
  ASSERT_TRUE(SessionDB()->Commit());
  SessionDB()->NewNamedRecord(icUser, "Carl", "");
  ASSERT_TRUE(SessionDB()->Commit());
  ResetLoginState();
  std::vector<TListedFile> kept;
  // After those saves, exactly one file matching "Data.ada *.bak" is left, and it holds the old
  // copy's bytes.
  ListFiles(d, "Data.ada *.bak", kept);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadAllBytes(kept[0].name), copy);
}

TEST(LoginOpen, TheNewestCopyOfAMissingStoreIsOffered) {
  TLoginEnv env;
  const std::string d = env.Data();
  const std::string backups = env.dir.Dir() + "backups/";
  PfMakeFolders(backups);
  // No copy exists anywhere, so the result is the empty string.
  EXPECT_EQ(NewestStoreCopy(d + "Data.ada", {d + "Backup/", backups}), "");
  WriteAllBytes(d + "Data.ada.bak", "old");
  WriteAllBytes(backups + "Data 2026-12-01.ada", "newer");
  WriteAllBytes(backups + "Data-Nord 2026-12-02.ada", "another client's");
  // This file is never aged, so its time stays the current one, newer than all the others. Being
  // empty, it must still be passed over.
  WriteAllBytes(backups + "Data 2026-12-03.ada", "");  // an empty file is no copy
  const auto age = [](const std::string& f, int64_t seconds) {
    struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, f.c_str(), t, 0);
  };
  // With times 1000, 2000 and 3000, Nord's copy is the newest but belongs to "Data-Nord", so "Data
  // 2026-12-01.ada" at 2000 is chosen.
  age(d + "Data.ada.bak", 1000);
  age(backups + "Data 2026-12-01.ada", 2000);
  age(backups + "Data-Nord 2026-12-02.ada", 3000);
  EXPECT_EQ(NewestStoreCopy(d + "Data.ada", {d + "Backup/", backups}), backups + "Data 2026-12-01.ada");
  // At 4000 the ".bak" beside the store becomes the newest copy and is chosen.
  age(d + "Data.ada.bak", 4000);
  EXPECT_EQ(NewestStoreCopy(d + "Data.ada", {d + "Backup/", backups}), d + "Data.ada.bak");
}

TEST(LoginOpen, FolderHoldsOurDataKnowsTheTracesOfAStore) {
  TLoginEnv env;
  const std::string d = env.Data();
  // An empty folder holds no data of this store.
  EXPECT_FALSE(FolderHoldsOurData(d, d + "Data.ada", "Log"));
  WriteAllBytes(d + "Data-Nord.ada.bak", "x");
  // A ".bak" of "Data-Nord.ada" counts only for that store name with its log prefix, not for
  // "Data.ada" with "Log".
  EXPECT_FALSE(FolderHoldsOurData(d, d + "Data.ada", "Log"));
  EXPECT_TRUE(FolderHoldsOurData(d, d + "Data-Nord.ada", "Log-Nord "));
  PfMakeFolders(d + "TimeTravel/2026/");
  // A month table holding a line counts as a trace even when no store file exists.
  WriteAllBytes(d + "TimeTravel/2026/2026-03.tbl", "\x01\r\n4A;1;0\ti=1,c=4\r\n");
  EXPECT_TRUE(FolderHoldsOurData(d, d + "Data.ada", "Log"));
}

// What a start on a new folder leaves when it is closed before anything is saved (lock
// files, empty subfolders, the month's copy of the empty store, logs without a line) keeps
// the folder a new one; each trace of a store that had data does not.
TEST(LoginOpen, TheLeftoversOfAStartClosedBeforeItsFirstSaveAreNoDataOfOurs) {
  // The bytes of a store with no records yet (LastID=0); the month copy in the leftovers is
  // written with them.
  const std::string emptyStore =
      "\x01\r\nLastID=0\r\nFileTitle=\r\nAppName=Tessaro\r\nAppOptions=\r\n";
  const auto leftovers = [&](const std::string& d) {
    // The four lock files are left empty, as a start that was closed before saving leaves them.
    for (const char* lock : {"Data.wpf", "Data.wpi", "Data.wpl", "Data.wpq"})
      WriteAllBytes(d + lock, "");
    PfMakeFolders(d + "TimeTravel/2026/");
    PfMakeFolders(d + "Transactions/");
    PfMakeFolders(d + "Backup/");
    WriteAllBytes(d + "TimeTravel/2026/2026-03.ada", emptyStore);
    WriteAllBytes(d + "TimeTravel/2026/2026-03.tbl", "\x01\r\n");
    WriteAllBytes(d + "Log2026.alg", "\x01\r\n");
  };
  // Each row adds one trace on top of the leftovers. The first row adds nothing, and only that row
  // must still read as no data.
  const std::pair<const char*, std::string> traces[] = {
      {"", ""},  // the leftovers alone
      {"Data.ada.bak", "x"},
      {"Log2025.alg", "\x01\r\na=Login,o=c=1;i=0;n=NoName\r\n"},
      {"Backup/Data 2026-03-01.ada", emptyStore},
      {"Transactions/2026-03.sig", "x"},
      {"TimeTravel/2026/2026-02.ada", "\x01\r\nLastID=1\r\ni=1,c=4\r\n"},
      {"TimeTravel/2026/2026-02.tbl", "\x01\r\n4A;1;0\ti=1,c=4\r\n"},
  };
  for (const auto& [file, bytes] : traces) {
    SCOPED_TRACE(file);
    TLoginEnv env;
    const std::string d = env.Data();
    leftovers(d);
    // The first row has an empty name, so nothing is written and the expected result is false.
    if (*file) WriteAllBytes(d + file, bytes);
    EXPECT_EQ(FolderHoldsOurData(d, d + "Data.ada", "Log"), *file != '\0');
  }
}

// A new data folder closed at the login page (the window's close, a termination signal) and
// opened again: no question about a missing store, the login page of a new folder.
TEST(LoginOpen, ANewFolderClosedAtTheLoginOpensAsANewOneAgain) {
  TLoginEnv env;
  // Root and path point at a folder that does not exist yet, so the first pass starts it as new.
  env.state.DataRoot = env.state.DataPath = env.dir.Dir() + "fresh/";
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    ASSERT_TRUE(OpenDataStore());
    EXPECT_TRUE(LoginState().NewStore);
    EXPECT_TRUE(env.ui.questions.empty());
    // ResetLoginState stands for the close at the login page. The second pass must again find a
    // new folder, with no Data.ada and no ".ada" copy anywhere below it.
    ResetLoginState();  // closed at the login page
    EXPECT_FALSE(std::filesystem::exists(env.dir.Dir() + "fresh/Data.ada"));
    std::vector<TListedFile> copies;
    ListFilesRecursive(env.dir.Dir() + "fresh/", "*.ada", copies);
    EXPECT_TRUE(copies.empty()) << copies.front().name;
  }
}

// ---------------------------------------------------------------------------------------
// "autoLogin".

TEST(LoginAutoLogin, ARecordTextIsAcceptedOnlyInTimeTravelAndMakesTheRunReadOnly) {
  TLoginEnv env;
  int32_t alice;
  std::string text;
  {
    TStoreMaker maker(env.Data());
    alice = maker.User("Alice", "GEHEIM");
    text = maker.db.GetRecordText(alice);
  }
  ASSERT_TRUE(OpenDataStore());
  TMiniDB& db = *SessionDB();
  // The auto-login value is the ID, two semicolons, and the record text encoded for that ID.
  const std::string value = std::to_string(alice) + ";;" + EncodeNumberedStr(alice, text, false);
  // Without time travel, a record text is refused and nothing is taken.
  TAutoLogin a = ParseAutoLogin(db, value, false);
  EXPECT_FALSE(a.taken);
  EXPECT_TRUE(a.refused);

  a = ParseAutoLogin(db, value, true);
  ASSERT_TRUE(a.taken);
  EXPECT_TRUE(a.hasRecordText);
  // Applying the record text makes the store never save, and the password comes out of the record
  // ("GEHEIM").
  ASSERT_TRUE(ApplyAutoLogin(db, a));
  EXPECT_TRUE(db.NoSave);
  EXPECT_EQ(a.password, "GEHEIM");

  // Only a password: a plain automatic login, the store stays writable.
  a = ParseAutoLogin(db, std::to_string(alice) + ";" + EncodeNumberedStr(alice, "GEHEIM", false),
                     false);
  EXPECT_TRUE(a.taken);
  EXPECT_FALSE(a.hasRecordText);
  EXPECT_EQ(a.password, "GEHEIM");
  // A password for another ID does not decode and is dropped; a foreign record text ends.
  a = ParseAutoLogin(db, std::to_string(alice) + ";" + EncodeNumberedStr(alice + 1, "X", false),
                     false);
  EXPECT_TRUE(a.password.empty());
  // Text that does not decode after ";;" is flagged badRecordText, and the login is not taken.
  a = ParseAutoLogin(db, std::to_string(alice) + ";;garbage", true);
  EXPECT_TRUE(a.badRecordText);
  EXPECT_FALSE(a.taken);
}

TEST(LoginAutoLogin, TheFrameLogsInAndEveryEditIsRefusedWhenTheStoreNeverSaves) {
  int32_t alice;
  std::string text;
  TTempDir other;
  {
    TStoreMaker maker(other.Dir());
    alice = maker.User("Alice", "GEHEIM");
    text = maker.db.GetRecordText(alice);
  }
  std::string handOver;
  // The hand-over file is written in another temporary folder, and its path reaches the program
  // through the hand-over switch beside "timetravel=x".
  ASSERT_TRUE(WriteLoginHandOver(other.Dir(), AutoLoginValue(alice, text), handOver));
  TLoginEnv env({"timetravel=x", std::string(kLoginHandOverSwitch) + "=" + handOver});
  { TStoreMaker maker(env.Data()); maker.User("Alice", "GEHEIM"); }
  env.state.TimeTravelMode = true;
  env.state.ReadOnlyMode = true;
  bool loggedIn = false;
  TFrameLogin frame;
  frame.OnDatabaseChosen = [] { return OpenDataStore(); };
  frame.OnLoginSucceeded = [&] {
    loggedIn = true;
    AfterLogin();
  };
  frame.StartLogin();
  // The login is posted as a click rather than done at once. processEvents below delivers it, and
  // only then is the user logged in.
  EXPECT_TRUE(frame.AutoClickPosted());
  // A negative size means the hand-over file is gone: it was read and removed by StartLogin.
  EXPECT_FALSE((GetFileSize64(handOver) >= 0));  // read and removed
  QCoreApplication::processEvents();
  EXPECT_TRUE(loggedIn);
  EXPECT_TRUE(Session().LoggedIn);
  EXPECT_TRUE(env.state.ReadOnlyMode);
  EXPECT_EQ(Session().RightLevels[rtKeys], rlYes);  // nobody has "rg" ...
  EXPECT_TRUE(RightDenied(rtKeys));                  // ... but nothing may be changed
}

TEST(LoginAutoLogin, TheHandOverFileCountsOnlyForATimeTravelStart) {
  TTempDir other;
  std::string handOver;
  // Without "timetravel=" on the command line, the hand-over file is neither read nor removed.
  ASSERT_TRUE(WriteLoginHandOver(other.Dir(), "1;;", handOver));
  TLoginEnv env({std::string(kLoginHandOverSwitch) + "=" + handOver});
  std::string value;
  EXPECT_FALSE(AutoLoginValueNow(value));
  EXPECT_TRUE((GetFileSize64(handOver) >= 0));
}

// ---------------------------------------------------------------------------------------
// The login page, login and logout.

TEST(LoginFrame, WithoutUsersTheHintStandsAndAnyNameEnters) {
  TLoginEnv env;
  int succeeded = 0;
  TFrameLogin frame;
  frame.OnDatabaseChosen = [] { return OpenDataStore(); };
  frame.OnLoginSucceeded = [&] { ++succeeded; };
  // The store has no users, so the name list is empty and the hint stands both in the tooltip and
  // on the page.
  frame.StartLogin();
  EXPECT_FALSE(frame.ClientChoiceVisible());
  EXPECT_EQ(frame.LoginNameCombo->count(), 0);
  EXPECT_EQ(FromQString(frame.LoginPWEd->toolTip()), FrameLoginText(2));
  EXPECT_FALSE(frame.FirstLoginLabel->isHidden());  // said on the page, not only in a tooltip
  EXPECT_FALSE(frame.OpenFailedVisible());
  EXPECT_TRUE(frame.LoginOkBtn->isEnabled());
  // The password field takes at most 63 characters.
  EXPECT_EQ(frame.LoginPWEd->maxLength(), 63);
  frame.LoginPWEd->setText("irgendwas");
  frame.LoginOkBtn->click();
  EXPECT_EQ(succeeded, 1);
  EXPECT_TRUE(Session().LoggedIn);
  // After a login, the password field is emptied, disabled and loses its tooltip.
  EXPECT_TRUE(frame.LoginPWEd->text().isEmpty());
  EXPECT_FALSE(frame.LoginPWEd->isEnabled());
  EXPECT_TRUE(frame.LoginPWEd->toolTip().isEmpty());
}

// A folder that cannot be opened leaves a way on: another folder, or a retry.
TEST(LoginFrame, AFailedOpeningOffersAnotherFolderAndARetry) {
  TLoginEnv env;
  const std::string other = env.dir.Dir() + "other/";
  {
    TStoreMaker maker(other);
    maker.User("Alice", "");
  }
  // The store is missing here, beside its history.
  WriteAllBytes(env.Data() + "Log2025.alg", "\x01\r\na=Login,o=c=1;i=0;n=NoName\r\n");
  TFrameLogin frame;
  int asked = 0;
  frame.OnDatabaseChosen = [] { return OpenDataStore(); };
  // Choosing another folder points both root and path at the folder holding Alice's store and
  // reports success.
  frame.OnChooseDataFolder = [&] {
    ++asked;
    MandantState().DataRoot = MandantState().DataPath = other;
    return true;
  };
  frame.StartLogin();  // the question is cancelled
  EXPECT_TRUE(frame.OpenFailedVisible());
  EXPECT_FALSE(frame.LoginOkBtn->isEnabled());
  // The label of the failed opening names the folder that could not be opened.
  EXPECT_NE(FromQString(frame.OpenFailedLabel->text()).find(env.Data()), std::string::npos);

  frame.RetryOpenBtn->click();  // asked again, cancelled again
  EXPECT_EQ(env.ui.questions.size(), 2u);
  EXPECT_TRUE(frame.OpenFailedVisible());

  frame.OtherFolderBtn->click();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(frame.OpenFailedVisible());
  EXPECT_TRUE(frame.LoginOkBtn->isEnabled());
  EXPECT_EQ(FromQString(frame.LoginNameCombo->currentText()), "Alice");

  // Answering the question with "another folder" asks for it at once.
  ResetLoginState();
  MandantState().DataRoot = MandantState().DataPath = env.Data();
  env.ui.Clear();
  // Answer 1 chooses another folder, so StartLogin calls OnChooseDataFolder itself, and the second
  // folder's users are listed.
  env.ui.answers = {1};
  frame.StartLogin();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(FromQString(frame.LoginNameCombo->currentText()), "Alice");
}

TEST(LoginFrame, AWrongPasswordSaysSoAndAfterLoginGivesTheRights) {
  TLoginEnv env;
  int32_t bob;
  {
    TStoreMaker maker(env.Data());
    maker.User("Alice", "A");
    bob = maker.User("Bob", "B");
    maker.db.SetField(bob, "LastItems", "5;");
    maker.db.Commit();
  }
  // LastUser makes the frame preselect Bob in the name list.
  RegWriteString(false, "LastUser", "Bob");
  TFrameLogin frame;
  int succeeded = 0;
  frame.OnDatabaseChosen = [] { return OpenDataStore(); };
  frame.OnLoginSucceeded = [&] {
    ++succeeded;
    AfterLogin();
  };
  frame.StartLogin();
  ASSERT_EQ(frame.LoginNameCombo->count(), 2);
  EXPECT_EQ(frame.LoginNameCombo->currentText(), "Bob");
  // "a" is Alice's password, not Bob's: no login, and message 1 is shown.
  frame.LoginPWEd->setText("a");
  frame.LoginOkBtn->click();
  EXPECT_EQ(succeeded, 0);
  ASSERT_EQ(env.ui.messages.size(), 1u);
  EXPECT_EQ(env.ui.messages[0].text, FrameLoginText(1));
  // " b " matches Bob's "B", because the password is trimmed and compared in upper case.
  frame.LoginPWEd->setText(" b ");
  frame.LoginOkBtn->click();
  EXPECT_EQ(succeeded, 1);
  EXPECT_EQ(Session().CurrentUserId, bob);
  EXPECT_EQ(RegReadString(false, "LastUser"), "Bob");
  EXPECT_FALSE(RightDenied(rtKeys));  // nobody has "rg": everything allowed

  // Logout empties "LastItems", offers the due backup (declined here), closes the store
  // and goes back to the login page.
  int asked = 0;
  // The logout offers the due backup through TBackupRequesterForm, and this driver answers No on
  // it.
  QueueDialogDriver([&](QDialog& dialog) {
    ++asked;
    static_cast<TBackupRequesterForm&>(dialog).NoBtn->click();
  });
  int shown = 0;
  // DoLogout calls its callback once to show the login page again.
  EXPECT_TRUE(DoLogout([&] { ++shown; }));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(Session().LoggedIn);
  EXPECT_FALSE(LoginState().StoreOpen);
  // After logout, the data path is back at the data root.
  EXPECT_EQ(env.state.DataPath, env.state.DataRoot);
  TStoreMaker check(env.Data());
  EXPECT_EQ(check.db.GetField(bob, "LastItems"), "");
}

TEST(LoginFrame, TheLogoIsThePictureWhenThereIsOneElseThePanel) {
  TLoginEnv env;
  TFrameLogin frame;
  // No store opens, so the login button must stay disabled whatever the logo.
  frame.OnDatabaseChosen = [] { return false; };
  frame.StartLogin();
  EXPECT_FALSE(frame.LogoPanel->isHidden());
  EXPECT_TRUE(frame.LogoPicture->isHidden());

  PfMakeFolders(env.Prog() + "System/");
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::blue);
  // A picture saved as System/TraderLogo.bmp below the program folder replaces the panel on the
  // next StartLogin.
  ASSERT_TRUE(image.save(ToQString(env.Prog() + "System/TraderLogo.bmp"), "BMP"));
  frame.StartLogin();
  EXPECT_TRUE(frame.LogoPanel->isHidden());
  EXPECT_FALSE(frame.LogoPicture->isHidden());
  // The picture label takes the picture's own size of 40 by 20.
  EXPECT_EQ(frame.LogoPicture->size(), QSize(40, 20));
  // No store: the login stays disabled.
  EXPECT_FALSE(frame.LoginOkBtn->isEnabled());
}

TEST(LoginFrame, TheHomepageLabelOpensAndCopiesItsAddress) {
  TLoginEnv env;
  TFrameLogin frame;
  std::string opened;
  // The opener only records its target, so nothing is launched. The sleeper returns at once, so
  // the test does not wait.
  WinGlue().ShellOpener = [&](const std::string& target) {
    opened = target;
    return true;
  };
  WinGlue().Sleeper = [](int) {};
  frame.TraderHomepageLabelClick();
  EXPECT_EQ(opened, TFrameLogin::kHomepage);
  frame.URLkopieren1Click();
  // Copying puts the same address on the application clipboard.
  EXPECT_EQ(QApplication::clipboard()->text(), QString(TFrameLogin::kHomepage));
}

// A view with unsaved input, as the glue sees it.
class TEditingView : public IView {
 public:
  // Tells the glue whether the view has unsaved input; the test turns it off to let the close
  // through.
  bool editing = true;
  bool Editing() const override { return editing; }
};

TEST(LoginLogout, UnsavedInputRefusesAndATimeTravelRunEndsInsteadOfReturning) {
  TLoginEnv env;
  ASSERT_TRUE(OpenDataStore());
  TEditingView view;
  // Registered under pgPersons, so logout and close ask this view.
  RegisterView(pgPersons, &view);
  EXPECT_FALSE(DoLogout([] {}));
  EXPECT_FALSE(FormCloseQuery());
  EXPECT_TRUE(LoginState().StoreOpen);
  // Each refused call shows the glue's warning once, giving two messages.
  EXPECT_EQ(env.ui.messages.size(), 2u);  // the glue's warning, each time
  view.editing = false;
  EXPECT_TRUE(FormCloseQuery());
  // The view lives on the stack and has to be unregistered before the test ends.
  UnregisterView(pgPersons, &view);

  env.state.TimeTravelMode = true;
  int shown = 0;
  EXPECT_TRUE(DoLogout([&] { ++shown; }));
  EXPECT_EQ(shown, 0);
  // In time travel, logout ends the application instead of showing the login page. The terminated
  // flag is reset for the tests after this one.
  EXPECT_TRUE(ApplicationTerminated());
  ResetApplicationTerminated();
}

TEST(LoginLogout, ASandboxClientIsAnnouncedAndItsFolderDeletedOnlyWhenTheUserSaysYes) {
  TLoginEnv env;
  // A client whose data folder name starts with "Sandbox"; opening its folder must switch
  // SandboxMode on.
  TMandantInfoRec sandbox = Client("", "Haupt SANDKASTEN", "", "Sandbox 2026-12-10 10.00.00");
  sandbox.Active = true;
  ASSERT_TRUE(AddClient(Client("", "Title"), 0));
  ASSERT_TRUE(AddClient(sandbox, 0));
  env.state.CurrentMandant = sandbox;
  env.state.HasCurrentMandant = true;
  env.state.DataPath = MandantDataFolder(&sandbox);
  ASSERT_TRUE(OpenDataStore());
  EXPECT_TRUE(env.state.SandboxMode);
  // A sandbox run keeps no change log.
  EXPECT_EQ(ClientSession().ChangeLog, nullptr);  // a trial copy keeps no change log
  CompleteLogin(CheckLogin(*SessionDB(), "", ""), "");
  AfterLogin();
  EXPECT_NE(env.ui.AllText().find(LoginText(28) + "\r\r" + LoginText(29) + "\r\r" + LoginText(30)),
            std::string::npos);
  const std::string folder = env.state.DataPath;

  // No to question 44 keeps the sandbox folder and its store, while sandbox mode and the chosen
  // client are cleared.
  env.ui.answers = {mrNo};
  EXPECT_TRUE(DoLogout([] {}));
  EXPECT_EQ(env.ui.questions.back(), LoginText(44));
  EXPECT_GE(GetFileSize64(folder + "Data.ada"), 0);
  EXPECT_FALSE(env.state.SandboxMode);  // the next data is chosen anew
  EXPECT_FALSE(env.state.HasCurrentMandant);

  // Chosen again, as the client choice does it.
  env.state.CurrentMandant = sandbox;
  env.state.HasCurrentMandant = true;
  env.state.DataPath = folder;
  ASSERT_TRUE(OpenDataStore());
  EXPECT_TRUE(env.state.SandboxMode);
  // Yes to the same question deletes the folder: PfStat finds it missing.
  env.ui.answers = {mrYes};
  EXPECT_TRUE(DoLogout([] {}));
  TPfInfo info;
  PfStat(folder, info);
  EXPECT_EQ(info.kind, TPfKind::Missing);
}

// Changing the client leaves nothing of the previous one: client A is opened, used and left,
// then client B is opened.
TEST(LoginLogout, NothingOfTheClientLeftIsVisibleInTheNextOne) {
  TLoginEnv env;
  // SetHistory(nullptr) lets the session's own history be used, so the prefix and folder checked
  // below come from the opened client.
  SetHistory(nullptr);  // the session's own history, as in the program
  const TMandantInfoRec nord = Client("Nord", "Nord", "", "nord");
  const TMandantInfoRec sued = Client("Sued", "S\xFC" "d", "", "sued");
  int32_t alice = 0, key = 0;
  {
    TStoreMaker a(MandantDataFolder(&nord), MandantDataFolderName("Nord"));
    alice = a.User("Alice", "pw");
    a.db.SetField(alice, fkRights, a.Rights(alice, "2222222222222"));
    a.db.SetField(alice, "ViewTab", "1010101");
    key = a.db.NewNamedRecord(icKey, "Haupt", "");
    const int32_t door = a.db.NewNamedRecord(icDoor, "Tor", "");
    a.db.AddLinkBoth(key, door, icDoor, icKey);
    ASSERT_TRUE(a.db.Commit());
    // The header value is set after the commit; the test then expects it as table name 1 when Nord
    // is opened.
    ASSERT_TRUE(a.db.SetHeaderValue(kKeySystemNamesHeader, "NordAnlage"));
  }
  {
    TStoreMaker b(MandantDataFolder(&sued), MandantDataFolderName("Sued"));
    ASSERT_TRUE(b.db.Commit());
  }
  // Sets the chosen client and its data folder as the client choice would, then opens the store.
  auto open = [&](const TMandantInfoRec& client) {
    env.state.CurrentMandant = client;
    env.state.HasCurrentMandant = true;
    env.state.DataPath = MandantDataFolder(&client);
    return OpenDataStore();
  };

  // Client A: logged in, its names loaded, a relation asked, a journal year open, view
  // options and terms of its own, a transfer pending.
  ASSERT_TRUE(open(nord));
  CompleteLogin(CheckLogin(*SessionDB(), "Alice", "pw"), "Alice");
  AfterLogin();
  // Nord's store is kept so the relation can be asked on it and show up in the relation cache.
  TMiniDB* storeOfA = SessionDB();
  EXPECT_EQ(Session().CurrentUserName, "Alice");
  EXPECT_EQ(KeySystemTableName(1), "NordAnlage");
  EXPECT_EQ(WinGlue().ViewTab, "1010101");
  TItemList doors;
  GetDoorsOfKey(*storeOfA, key, doors);
  // One relation was asked, so the cache holds one entry; after the change of client it must hold
  // none.
  EXPECT_EQ(RelationCaches().Count(), 1u);
  EXPECT_EQ(History().Prefix(), HistoryPrefixFor("Nord"));
  EXPECT_NE(SignatureDB().Folder().find("Nord"), std::string::npos);
  ASSERT_TRUE(OpenJournalYear("2024"));
  ViewOptions().naturalNames[icKey] = true;
  SetPersonsTerms("Kollege", "Bereich");
  TransferRec().Kind = tkIssue;
  TransferRec().KeyId = key;
  ASSERT_TRUE(DoLogout([] {}));

  // Client B: none of it.
  ASSERT_TRUE(open(sued));
  EXPECT_NE(SessionDB(), nullptr);
  EXPECT_EQ(SessionDB()->FileName, MandantDataFolder(&sued) + "Data-Sued.ada");
  EXPECT_FALSE(Session().LoggedIn);
  EXPECT_EQ(Session().CurrentUserName, "");
  // Before any login in Sued, every right level is rlNo.
  for (uint8_t level : Session().RightLevels) EXPECT_EQ(level, rlNo);
  // Sued has no table names of its own, so table 1 has its default name.
  EXPECT_EQ(KeySystemTableName(1), "Anlage1");
  EXPECT_EQ(RelationCaches().Count(), 0u);
  EXPECT_EQ(History().Prefix(), HistoryPrefixFor("Sued"));
  EXPECT_EQ(History().Folder(), MandantDataFolder(&sued));
  EXPECT_EQ(SignatureDB().JournalYear(), "");
  EXPECT_EQ(SignatureDB().Folder().find("Nord"), std::string::npos);
  EXPECT_FALSE(ViewOptions().naturalNames[icKey]);
  EXPECT_NE(PersonTerm(), "Kollege");
  EXPECT_NE(DepartmentTerm(), "Bereich");
  EXPECT_EQ(TransferRec().Kind, 0);
  EXPECT_EQ(TransferRec().KeyId, 0);
  CompleteLogin(CheckLogin(*SessionDB(), "", ""), "");
  AfterLogin();
  // Sued has no named users, so the pages come from PaddedViewTab(""), not Nord's "1010101".
  EXPECT_EQ(WinGlue().ViewTab, PaddedViewTab(""));  // not Alice's pages
  EXPECT_EQ(History().UserText(), "");
}

TEST(LoginAutoLogin, AFailedAutomaticLoginIsLoggedAndEndsAnUnattendedImport) {
  // The auto-login value leads to no login, and "autoImport=" makes the run unattended.
  TLoginEnv env({"autoLogin=1;x", "autoImport=profil.ipo"});
  // The error log goes to a file in the temporary folder so the failure line can be read back.
  LogFileNames().ErrorLogFile = env.dir.File("errors.log");
  { TStoreMaker maker(env.Data()); maker.User("Alice", "GEHEIM"); }
  int succeeded = 0;
  TFrameLogin frame;
  frame.OnDatabaseChosen = [] { return OpenDataStore(); };
  frame.OnLoginSucceeded = [&] { ++succeeded; };
  frame.StartLogin();
  // The automatic login is posted, and only runs here.
  QCoreApplication::processEvents();
  EXPECT_EQ(succeeded, 0);
  EXPECT_TRUE(ApplicationTerminated());
  ResetApplicationTerminated();
  EXPECT_TRUE(env.ui.messages.empty());  // unattended: no message box
  EXPECT_NE(ReadAllBytes(env.dir.File("errors.log")).find(kLogLoginFailed), std::string::npos);
  // The error-log name is cleared so later tests do not write into this test's file.
  LogFileNames().ErrorLogFile.clear();
}

TEST(LoginOpen, TimeTravelKeepsTheRunReadOnlyAcrossOpenings) {
  TLoginEnv env;
  env.state.TimeTravelMode = true;
  ASSERT_TRUE(OpenDataStore());
  EXPECT_TRUE(env.state.ReadOnlyMode);
  EXPECT_TRUE(SessionDB()->NoSave);
  // A read-only time-travel run writes no history.
  EXPECT_FALSE(env.history.Enabled());
  ASSERT_TRUE(OpenDataStore());
  EXPECT_TRUE(env.state.ReadOnlyMode);
}

TEST(LoginOpen, ATimeTravelStartReplaysTheMonthCopyUpToItsDateAndNeverWritesIt) {
  // The clock is fixed, and each Advance below moves it by the amount named `minute`.
  const double march10 = 46091.5, minute = 1.0 / 1440;
  TFixedClock clock(march10);
  TClockScope clockScope(clock);
  TLoginEnv env;
  ASSERT_TRUE(OpenDataStore());
  ASSERT_NE(ClientSession().ChangeLog, nullptr);
  TMiniDB& db = *SessionDB();
  clock.Advance(minute);
  // Alice is made one step after the start and renamed "Alicia" one step later, each change
  // committed on its own.
  const int32_t id = db.NewNamedRecord(icUser, "Alice", "");
  ASSERT_TRUE(db.Commit());
  clock.Advance(minute);
  db.SetField(id, "n", "Alicia");
  ASSERT_TRUE(db.Commit());
  std::string copy;
  // The month copy is taken at one step after the start.
  ASSERT_EQ(GetTimebackFile(db, copy, march10 + minute), tbOk);
  ResetLoginState();
  const std::string copyBytes = ReadAllBytes(copy);

  // The command line now names the copy as the data file and turns time travel on.
  env.commandLine.Init({"timetravel=x", "datafile=" + copy}, env.Prog() + "Tessaro");
  env.state.TimeTravelMode = true;
  // The replay date lies between the creation (+1 step) and the rename (+2 steps), so the record
  // must still read "Alice".
  env.state.TimeTravelDate = march10 + 1.5 * minute;
  ASSERT_TRUE(OpenDataStore());
  EXPECT_TRUE(env.state.ReadOnlyMode);
  TMiniDB& past = *SessionDB();
  EXPECT_TRUE(past.NoSave);
  EXPECT_EQ(past.GetName(id), "Alice");
  ResetLoginState();
  // Opening and closing the copy left its bytes unchanged.
  EXPECT_EQ(ReadAllBytes(copy), copyBytes);
}

TEST(LoginLogout, LogoutMenuGoesBackToTheClientChoiceThenClosesTheWindow) {
  TLoginEnv env;
  ASSERT_TRUE(AddClient(Client("", "Title"), 0));
  ASSERT_TRUE(AddClient(Client("Nord", "Werk Nord", "", "nord"), 0));
  TFrameLogin frame;
  frame.OnDatabaseChosen = [] { return OpenDataStore(); };
  // Two clients exist, so the login page starts at the client choice.
  ShowLoginPage(frame);
  ASSERT_TRUE(frame.ClientChoiceVisible());
  ASSERT_GE(GridRowCount(frame.MandantGrid), 2);
  // The last row holds a real client, below the header row.
  GridSelectRow(frame.MandantGrid, GridRowCount(frame.MandantGrid) - 1);
  frame.MandantGridDblClick();
  ASSERT_FALSE(frame.ClientChoiceVisible());
  EXPECT_TRUE(LoginState().StoreOpen);

  int closed = 0;
  Logout1Click(frame, [&] { ++closed; });  // a client was chosen: back to the choice
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(frame.ClientChoiceVisible());
  EXPECT_FALSE(LoginState().StoreOpen);
  Logout1Click(frame, [&] { ++closed; });  // at the choice: the window closes
  EXPECT_EQ(closed, 1);
}

TEST(LoginUserValues, ValuesOfTheUserRecord) {
  TLoginEnv env;
  int32_t u;
  {
    TStoreMaker maker(env.Data());
    u = maker.User("U", "");
    // A view-tab value longer than seven characters is cut to its first seven, giving "1101010".
    maker.db.SetField(u, "ViewTab", "110101011");
    // "2x" is read up to its first non-digit and gives key-name mode 2. The person-name mode,
    // which is not stored, comes out as 1.
    maker.db.SetField(u, "KeyName", "2x");
    maker.db.SetField(u, "PrintPreview", "0");
    // A printer-dialog value of 7 is read as 1.
    maker.db.SetField(u, "PrinterDialog", "7");
    maker.db.Commit();
  }
  ASSERT_TRUE(OpenDataStore());
  TUserValues v;
  ReadUserValues(*SessionDB(), u, v);
  EXPECT_EQ(v.viewTab, "1101010");
  EXPECT_EQ(v.keyNameMode, 2);
  EXPECT_EQ(v.personNameMode, 1);
  EXPECT_FALSE(v.printPreview);
  EXPECT_EQ(v.printerDialog, 1);
  // PaddedViewTab fills the positions missing from "111100": "" gives "111100" and "10" gives
  // "101100". A seven-character value is kept whole.
  EXPECT_EQ(PaddedViewTab(""), "111100");
  EXPECT_EQ(PaddedViewTab("10"), "101100");
  EXPECT_EQ(PaddedViewTab("1010101"), "1010101");
}

}  // namespace
