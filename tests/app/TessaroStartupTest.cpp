/*
 * Tests the program's start-up steps one by one: the "wait" switch, the single-instance check
 * against a fake channel and against real sockets, the clean-up at shutdown, the main window's
 * answers and start timers, the loader's splash, the search for the language file and the
 * "timetravel" switch. Most tests install process-wide state only for their own scope: TArgs swaps
 * in a command line, TInstanceDirScope moves the sockets into a private temporary folder, and the
 * mandant-state and language scopes give each case a fresh copy. Checks that send on a channel run
 * on a second thread through RunBesideEventLoop, because the listener answers only while this
 * thread serves its events.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/StartupTestSupport.h"
#include "app/TessaroMain.h"
#include "app/Unit1.h"
#include "basic/Hex32Unit.h"
#include "basic/MultiLingua.h"
#include "basic/ParamsUnit.h"
#include "basic/ProgramLanguageUnit.h"
#include "basic/TempFilesUnit.h"
#include "basic/widgets/InstanceChannel.h"
#include "basic/widgets/QtGlue.h"
#include "data/MandantUnit.h"
#include "loader/LoaderUnit.h"
#include "support/TestSupport.h"

namespace {

// A command line for the scope of a test.
class TArgs {
 public:
  // scope_ is handed state_ before Init fills it, so the switches read during the test are the
  // ones given here, with a fixed program path beside them.
  explicit TArgs(std::vector<std::string> args) : scope_(state_) {
    state_.Init(std::move(args), "/opt/tessaro/Tessaro");
  }

 private:
  // Declared before scope_, so it is built before the scope takes it and is destroyed only after
  // the scope has ended.
  TCommandLine state_;
  TCommandLineScope scope_;
};

// ---------------------------------------------------------------------------------------
// "wait"

TEST(WaitAtStart, StepsOf250MsUpToTenSeconds) {
  // steps is how many 250 ms sleeps WaitAtStart makes: "wait:3" gives 3000 / 250 = 12, and
  // "-WAIT=25" is held to the ten-second limit, 10000 / 250 = 40. A missing, bare, zero, negative
  // or non-numeric value gives none; a leading "/" or "-", upper case and either ":" or "=" are
  // all accepted.
  struct Case {
    std::vector<std::string> args;
    int steps;
  };
  const Case cases[] = {
      {{}, 0},          {{"wait:0"}, 0},  {{"wait=abc"}, 0}, {{"wait"}, 0},
      {{"wait:-3"}, 0}, {{"/wait:1"}, 4}, {{"wait:3"}, 12},  {{"-WAIT=25"}, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
    TArgs args(c.args);
    std::vector<int> sleeps;
    int served = 0;
    TWaitHooks hooks;
    // The hooks only record, so no case really sleeps or runs an event loop, and terminated never
    // asks for an early end.
    hooks.sleep = [&](int ms) { sleeps.push_back(ms); };
    hooks.processEvents = [&] { ++served; };
    hooks.terminated = [] { return false; };
    EXPECT_EQ(WaitAtStart(hooks), c.steps);
    EXPECT_EQ(sleeps, std::vector<int>(c.steps, 250));
    EXPECT_EQ(served, c.steps) << "the events are served after every step";
  }
}

// Here a termination is requested from inside the fifth event pass, so WaitAtStart returns 5 out
// of the 40 steps that "wait:10" would allow.
TEST(WaitAtStart, TerminationEndsTheWaitAtTheNextStep) {
  TArgs args({"wait:10"});
  int steps = 0;
  TWaitHooks hooks;
  hooks.sleep = [&](int) { ++steps; };
  hooks.processEvents = [&] {
    if (steps == 5) TerminateApplication();  // e.g. a termination signal arrived
  };
  EXPECT_EQ(WaitAtStart(hooks), 5);
  EXPECT_TRUE(ApplicationTerminated());
  // The termination flag belongs to the whole process; clearing it keeps it from cutting short the
  // waits of the tests that follow.
  ResetApplicationTerminated();
}

// ---------------------------------------------------------------------------------------
// Single instance

class TFakeChannel : public IInstanceChannel {
 public:
  // Each field either sets how the fake answers or counts calls, and the decision table checks
  // those counts after every case.
  bool markerExists = false;
  bool raceLost = false;  // another instance sets the marker between look-up and creation
  int windowAnswer = 0;
  int markersCreated = 0;
  int notified = 0;

  bool MarkerExists() override { return markerExists; }
  bool CreateMarker() override {
    // Refuses when the marker is already there or the race was lost, so a marker is never counted
    // twice.
    if (raceLost || markerExists) return false;
    ++markersCreated;
    markerExists = true;
    return true;
  }
  int NotifyRunning() override {
    ++notified;
    return windowAnswer;
  }
};

// The cases read as follows. Any start that finds no marker creates one, even with multistart. A
// start that finds a marker notifies the running one and exits only when it answers 1. Multistart
// beside a running instance neither notifies nor creates. A lost race behaves like finding a
// marker.
TEST(SingleInstance, DecisionTable) {
  struct Case {
    const char* name;
    bool markerExists;
    bool raceLost;
    int windowAnswer;
    bool multistart;
    bool exitNow;
    int markersCreated;
    int notified;
  };
  const Case cases[] = {
      {"first start", false, false, 0, false, false, 1, 0},
      {"first start with multistart", false, false, 0, true, false, 1, 0},
      {"running window answers", true, false, 1, false, true, 0, 1},
      {"running, no window yet", true, false, 0, false, false, 0, 1},
      {"multistart beside a running one", true, false, 1, true, false, 0, 0},
      {"marker set a moment ago by another", false, true, 1, false, true, 0, 1},
      {"race lost, other has no window yet", false, true, 0, false, false, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeChannel channel;
    channel.markerExists = c.markerExists;
    channel.raceLost = c.raceLost;
    channel.windowAnswer = c.windowAnswer;
    const TInstanceCheck check = CheckSingleInstance(channel, c.multistart);
    EXPECT_EQ(check.exitNow, c.exitNow);
    // The check's own report must agree with whether the fake saw exactly one marker created.
    EXPECT_EQ(check.markerCreated, c.markersCreated == 1);
    EXPECT_EQ(channel.markersCreated, c.markersCreated);
    EXPECT_EQ(channel.notified, c.notified);
  }
}

// The real channel: a first instance, then a second start and a multistart start in this
// process (the "running" window is served by this thread's event loop while the check runs
// on another thread, as it would in another process).
TEST(SingleInstance, SecondStartActivatesTheRunningWindowAndSetsNoMarker) {
  // Points the sockets at a private folder, so the test never reaches an instance that is really
  // running.
  TInstanceDirScope dir;
  TLocalInstanceChannel first(kInstanceChannelName);
  ASSERT_TRUE(CheckSingleInstance(first, false).markerCreated);
  std::unique_ptr<TChannelListener> marker = first.TakeMarker();
  ASSERT_TRUE(marker);
  TTessaroForm window;
  // Codes arriving on the marker's socket go to the window, which both answers them and counts
  // activations.
  marker->SetReceiver([&](int code) { return window.WMCopyData(code); });

  // The second start sends synchronously and waits for an answer, and that answer comes only from
  // this thread's event loop, so the check runs on another thread while this one serves the
  // listener.
  const TInstanceCheck second = RunBesideEventLoop<TInstanceCheck>([] {
    TLocalInstanceChannel channel(kInstanceChannelName);
    TInstanceCheck check = CheckSingleInstance(channel, false);
    // A start that found a running instance holds no marker to hand over.
    EXPECT_FALSE(channel.TakeMarker());
    return check;
  });
  EXPECT_TRUE(second.exitNow);
  EXPECT_EQ(second.answer, 1);
  EXPECT_EQ(window.ActivationCount(), 1);

  // A multistart instance runs beside it and, when it ends, leaves the marker alone.
  RunBesideEventLoop<bool>([] {
    TLocalInstanceChannel channel(kInstanceChannelName);
    const TInstanceCheck check = CheckSingleInstance(channel, true);
    EXPECT_FALSE(check.exitNow);
    EXPECT_FALSE(check.markerCreated);
    return true;
  });
  // The multistart check notified nobody, so the count is unchanged.
  EXPECT_EQ(window.ActivationCount(), 1);
  // The first instance's listener still answers after the multistart instance has ended.
  EXPECT_EQ(SendBesideEventLoop(kInstanceChannelName, kCopyDataActivate), 1);
  EXPECT_EQ(window.ActivationCount(), 2);
}

// Without a runtime folder (su, ssh) the sockets lie in a private folder of the account in
// the temporary folder. Another account listening under the name they once had in the
// temporary folder itself, answering every start "running", stops no start: the program
// starts with its channel at its own place. When that account made the private folder's
// name first, the program starts without a channel.
TEST(SingleInstance, AnotherAccountInTheTemporaryFolderStopsNoStart) {
  // Starting a listener under another account needs a forked child that changes its uid, which
  // only root can do.
  if (geteuid() != 0) GTEST_SKIP() << "not root: another account's listener needs root to start";
  // Used as the uid and gid of both foreign listeners' children.
  constexpr unsigned kOtherAccount = 47122;
  TSessionWithoutRuntimeFolder session;
  TEnvScope wayland("WAYLAND_DISPLAY", nullptr);
  TEnvScope display("DISPLAY", ":51");
  // The name is built from the effective uid and the display set above; for root it ends in
  // "-0-:51".
  const std::string socketName = "MerivanTessaroApp-" + std::to_string(geteuid()) + "-:51";
  // This listener sits in the temporary folder itself, at the place the socket name would have
  // without the private folder.
  TForeignListener oldPlace(session.Temp() + socketName, kOtherAccount);
  ASSERT_TRUE(oldPlace.Listening());
  const std::string own = session.Temp() + "Tessaro-" + std::to_string(geteuid()) + "/";
  // With no runtime folder, the path goes into the account's own subfolder of the temporary folder
  // and not into the folder the foreign listener uses.
  EXPECT_EQ(ChannelSocketPath(kInstanceChannelName), own + socketName);
  {
    TLocalInstanceChannel first(kInstanceChannelName);
    const TInstanceCheck check = CheckSingleInstance(first, false);
    EXPECT_FALSE(check.exitNow);
    ASSERT_TRUE(check.markerCreated);
    std::unique_ptr<TChannelListener> marker = first.TakeMarker();
    TTessaroForm window;
    marker->SetReceiver([&](int code) { return window.WMCopyData(code); });
    struct stat st {};
    ASSERT_EQ(lstat(own.c_str(), &st), 0);
    // Only the owner may enter the private folder.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // A second start finds the running program at its own place.
    const TInstanceCheck second = RunBesideEventLoop<TInstanceCheck>([] {
      TLocalInstanceChannel channel(kInstanceChannelName);
      return CheckSingleInstance(channel, false);
    });
    EXPECT_TRUE(second.exitNow);
    EXPECT_EQ(window.ActivationCount(), 1);
  }
  // rmdir works only on an empty folder, so this passes only if the socket was removed when the
  // listener left its scope.
  ASSERT_EQ(rmdir(own.c_str()), 0) << "the marker went with its program";

  // The private folder now exists before the program makes it, owned by the other account and open
  // to everyone, so the foreign child can bind inside it.
  ASSERT_EQ(mkdir(own.c_str(), 0777), 0);
  ASSERT_EQ(chmod(own.c_str(), 0777), 0);
  ASSERT_EQ(chown(own.c_str(), kOtherAccount, kOtherAccount), 0);
  TForeignListener inside(own + socketName, kOtherAccount);
  ASSERT_TRUE(inside.Listening());
  // An empty path means no channel at all rather than a socket in a folder owned by another
  // account.
  EXPECT_EQ(ChannelSocketPath(kInstanceChannelName), "");
  TLocalInstanceChannel channel(kInstanceChannelName);
  const TInstanceCheck check = CheckSingleInstance(channel, false);
  EXPECT_FALSE(check.exitNow) << "the program starts";
  EXPECT_FALSE(check.markerCreated);
  // Neither foreign listener received a code, so neither could answer the start as "running".
  EXPECT_EQ(inside.CodesHeard(), 0);
  EXPECT_EQ(oldPlace.CodesHeard(), 0);
}

TEST(SingleInstance, ShutdownRemovesOnlyTheOwnMarkerAndDeferredTempFilesOnce) {
  TInstanceDirScope dir;
  TTempDir files;
  // The path is taken before any listener exists, so both halves check the same file.
  const std::string socketFile = ChannelSocketPath(kInstanceChannelName);
  const std::string deferred = files.File("~export.csv");
  WriteAllBytes(deferred, "x");
  // Registered for deletion at shutdown, which the first ShutdownProgram below carries out.
  AddTempFile(deferred);

  // An instance without a marker of its own (multistart) leaves the running one's alone.
  TChannelListener running(kInstanceChannelName);
  ASSERT_TRUE(running.Listen());
  // No marker of its own, as in a multistart instance.
  SetInstanceMarker(nullptr);
  ShutdownProgram();
  EXPECT_TRUE(std::filesystem::exists(socketFile));
  EXPECT_FALSE(std::filesystem::exists(deferred));
  // Clears the running listener's socket before the same path is bound again below.
  running.Remove();

  // The instance that set the marker removes it, once.
  auto own = std::make_unique<TChannelListener>(kInstanceChannelName);
  ASSERT_TRUE(own->Listen());
  // Ownership passes to the program, which releases it at shutdown.
  SetInstanceMarker(std::move(own));
  ShutdownProgram();
  EXPECT_EQ(InstanceMarker(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(socketFile));
  // A second shutdown finds no marker and no registered files left; the test only requires that it
  // returns.
  ShutdownProgram();
}

// ---------------------------------------------------------------------------------------
// Main window

TEST(TessaroForm, CopyDataAlwaysAnswersOneAndCodeTwoRestoresTheWindow) {
  TTessaroForm window;
  window.show();
  // Minimized first, so the test can see whether an answer restores the window.
  window.showMinimized();
  EXPECT_EQ(window.WMCopyData(1), 1);
  EXPECT_EQ(window.WMCopyData(0), 1);
  // Codes other than kCopyDataActivate are still answered with 1 but do not touch the window.
  EXPECT_TRUE(window.windowState() & Qt::WindowMinimized) << "other codes change nothing";
  EXPECT_EQ(window.ActivationCount(), 0);
  EXPECT_EQ(window.WMCopyData(kCopyDataActivate), 1);
  EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.ActivationCount(), 1);
}

TEST(TessaroForm, StartTimersAreOneShot) {
  TTessaroForm window;
  // Constructing the window makes it the one TessaroForm() returns.
  EXPECT_EQ(TessaroForm(), &window);
  EXPECT_EQ(window.LoaderEndTimer->interval(), 100);
  EXPECT_TRUE(window.LoaderEndTimer->isSingleShot());
  // The loader timer waits to be started; the GUI start timer is already running after
  // construction.
  EXPECT_FALSE(window.LoaderEndTimer->isActive()) << "the main block enables it";
  EXPECT_EQ(window.GuiStartTimer->interval(), 50);
  EXPECT_TRUE(window.GuiStartTimer->isSingleShot());
  EXPECT_TRUE(window.GuiStartTimer->isActive());
  window.GuiStartTimerTimer();
  // Running the handler by hand leaves the single-shot timer stopped.
  EXPECT_FALSE(window.GuiStartTimer->isActive());
}

// The program's own timer reaching a real loader: ProgramProcess.LoaderStarts...
TEST(Loader, SplashClosesOnTheReadyCodeAndStopsListening) {
  TInstanceDirScope dir;
  // With no loader listening, the send returns 0 and does not fail.
  EXPECT_EQ(NotifyLoader(), 0) << "no loader: nothing happens";

  // The splash's time-out in ms, long enough that only the ready code can close it here.
  TTessaroLoaderForm loader(60000);
  ASSERT_TRUE(loader.Listen());
  loader.Start();
  // The program sends synchronously; the loader answers from its own process, here from
  // this thread's event loop while the send runs beside it.
  EXPECT_EQ(SendBesideEventLoop(kLoaderChannelName, kCopyDataLoaderReady), 1);
  // Serves events for up to about one second, 100 rounds of at most 10 ms, while the splash reacts
  // to the code.
  for (int i = 0; i < 100 && !loader.Finished(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(loader.Finished());
  EXPECT_FALSE(loader.isVisible());
  // Closing the splash also removed its socket, so no listener is found.
  EXPECT_FALSE(ExistsBesideEventLoop(kLoaderChannelName)) << "a closed splash no longer listens";
  EXPECT_EQ(NotifyLoader(), 0) << "sending again is harmless";
}

TEST(Loader, TimeOutClosesTheSplashAndTheTargetIsBesideTheLoader) {
  TInstanceDirScope dir;
  TTessaroLoaderForm loader(60000);
  loader.Start();
  EXPECT_TRUE(loader.TimeoutTimer().isActive());
  EXPECT_EQ(loader.TimeoutTimer().interval(), 60000);
  EXPECT_FALSE(loader.Finished());
  // With an interval of 0 and a restart, the time-out fires at the next event pass instead of
  // after a minute.
  loader.TimeoutTimer().setInterval(0);
  loader.TimeoutTimer().start();
  for (int i = 0; i < 100 && !loader.Finished(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(loader.Finished());
  // The target keeps the loader's folder, spaces included, and puts "Tessaro" in place of the file
  // name.
  EXPECT_EQ(LoaderTargetProgram("/opt/tessaro/Start"), "/opt/tessaro/Tessaro");
  EXPECT_EQ(LoaderTargetProgram("/opt/my tessaro/Start"), "/opt/my tessaro/Tessaro");
}

// The splash speaks the language the program will start in: the program's language file
// and its "Lng", in the settings file beside the program or as a switch, found as the
// program finds them for the program beside the loader.
TEST(Loader, TheSplashSpeaksTheLanguageTheProgramStartsIn) {
  TTempDir dir;
  const std::string folder = dir.Dir();
  std::filesystem::create_directory(dir.Path() / "System");
  WriteAllBytes(folder + "System/Tessaro.lng",
                ReadAllBytes(std::string(TESSARO_RESOURCE_DIR) + "/System/Tessaro.lng"));
  struct TCase {
    std::vector<std::string> args;
    const char* settings;  // the settings file beside the program
    const char* language;
    const char* shown;
  };
  // These cases show that the value is trimmed and taken in any case, that a switch on the command
  // line wins over the settings file, and that an unknown language falls back to German.
  const TCase cases[] = {
      {{}, "", "DE", "Tessaro wird gestartet ..."},
      {{}, "Lng=EN\r\n", "EN", "Tessaro is starting ..."},
      {{}, "Lng= en \r\n", "EN", "Tessaro is starting ..."},
      {{"multistart", "Lng:EN"}, "Lng=DE\r\n", "EN", "Tessaro is starting ..."},
      {{}, "Lng=XX\r\n", "DE", "Tessaro wird gestartet ..."},
  };
  for (const TCase& c : cases) {
    const std::string where = std::string("[") + c.settings + "]";
    WriteAllBytes(folder + "Tessaro.ini", c.settings);
    // The settings file and the language file lie beside "Start", the loader, and are found as if
    // they belonged to the program "Tessaro" in the same folder.
    TCommandLine line;
    line.Init(c.args, folder + "Start");
    TCommandLineScope commandLine(line);
    TMandantState state;
    TMandantStateScope settings(state);
    // A fresh language system per case, so a translation loaded in one case does not carry into
    // the next.
    TScopedMLSystem ml;
    EXPECT_EQ(StartInProgramLanguage(), c.language) << where;
    EXPECT_EQ(line.OriginExeName, folder + "Tessaro") << "acts for the program it starts";
    TTessaroLoaderForm splash(60000);
    // The splash takes its text from the language that was loaded.
    EXPECT_EQ(FromQString(splash.TextLabel()->text()), c.shown) << where;
  }
  // Without a language file the splash stays German.
  std::filesystem::remove(dir.Path() / "System" / "Tessaro.lng");
  WriteAllBytes(folder + "Tessaro.ini", "Lng=EN\r\n");
  TCommandLine line;
  line.Init({}, folder + "Start");
  TCommandLineScope commandLine(line);
  TMandantState state;
  TMandantStateScope settings(state);
  TScopedMLSystem ml;
  EXPECT_EQ(StartInProgramLanguage(), "DE");
  TTessaroLoaderForm splash(60000);
  EXPECT_EQ(FromQString(splash.TextLabel()->text()), "Tessaro wird gestartet ...");
}

// ---------------------------------------------------------------------------------------
// Language

TEST(ProgramLanguage, SystemFileFirstThenTheProgramsOwnName) {
  TTempDir dir;
  const std::string programDir = dir.Dir();
  const std::string programFile = programDir + "Tessaro";
  // One translation entry; the System file written later adds a second, so the count shows which
  // file was read.
  const std::string block = "// ID=1;\r\nDE=Schl\xFC" "ssel\r\nEN=Key\r\n";
  {
    TScopedMLSystem ml;
    EXPECT_EQ(LoadProgramLanguage(programDir, programFile), "") << "German stays";
    // With no file found, the result is empty and no entries are loaded.
    EXPECT_TRUE(ml.System().Entries().empty());
  }
  WriteAllBytes(dir.File("Tessaro.lng"), block);
  {
    TScopedMLSystem ml;
    EXPECT_EQ(LoadProgramLanguage(programDir, programFile), programDir + "Tessaro.lng");
    EXPECT_EQ(ml.System().Entries().size(), 1u);
  }
  std::filesystem::create_directory(dir.Path() / "System");
  WriteAllBytes(dir.File("System/Tessaro.lng"), block + "\r\n// ID=2;\r\nDE=T\xFCr\r\nEN=Door\r\n");
  {
    TScopedMLSystem ml;
    // The System subfolder is searched before the file beside the program.
    EXPECT_EQ(LoadProgramLanguage(programDir, programFile), programDir + "System/Tessaro.lng");
    EXPECT_EQ(ml.System().Entries().size(), 2u);
  }
  // A program file with an extension: the extension is replaced.
  std::filesystem::remove(dir.Path() / "System" / "Tessaro.lng");
  WriteAllBytes(dir.File("Other.lng"), block);
  {
    TScopedMLSystem ml;
    // The name comes from the program file with its extension replaced: "Other.bin" looks for
    // "Other.lng".
    EXPECT_EQ(LoadProgramLanguage(programDir, programDir + "Other.bin"), programDir + "Other.lng");
  }
}

// The build copies the shipped language file beside the program, where the program looks
// first; the language menu then offers German and English.
TEST(ProgramLanguage, TheBuiltProgramFindsTheShippedFile) {
  // The build supplies the folder of the built program.
  const std::string programDir = std::string(TESSARO_PROGRAM_DIR) + "/";
  const std::string shipped = std::string(TESSARO_RESOURCE_DIR) + "/System/Tessaro.lng";
  TScopedMLSystem ml;
  ASSERT_EQ(LoadProgramLanguage(programDir, programDir + "Tessaro"),
            programDir + "System/Tessaro.lng");
  // Compared byte for byte with the file in the resources.
  EXPECT_EQ(ReadAllBytes(programDir + "System/Tessaro.lng"), ReadAllBytes(shipped))
      << "the copy beside the program is out of date";
  std::vector<std::string> captions;
  // The captions of the language menu as loaded from the shipped file.
  for (const auto& entry : ml.System().LanguageMenuEntries(true)) captions.push_back(entry.caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"Deutsch (German)", "English"}));
}

// ---------------------------------------------------------------------------------------
// "timetravel"

class TimeTravelSwitch : public ::testing::Test {
 protected:
  // Declared before scope_, so the scope installs a state that is already built; ui_ records every
  // message shown.
  TMandantState state_;
  TMandantStateScope scope_{state_};
  TScopedRecorder ui_;
};

TEST_F(TimeTravelSwitch, EmptyOrAbsentValueIsNormalMode) {
  // An empty switch, a bare switch and an empty value all leave the normal mode and report success
  // without a message.
  for (const char* arg : {"", "timetravel", "timetravel="}) {
    SCOPED_TRACE(arg);
    TArgs args({arg});
    EXPECT_TRUE(ApplyTimeTravelSwitch());
    EXPECT_FALSE(state_.TimeTravelMode);
    EXPECT_FALSE(state_.ReadOnlyMode);
  }
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(TimeTravelSwitch, ValidValueRoundTrips) {
  const double moment = 45123.5678901234;  // 2023-07-15 13:37, UTC
  // Other switches around it do not disturb the reading.
  TArgs args({"window=small", "timetravel=" + DoubleToHex32(moment), "multistart"});
  ASSERT_TRUE(ApplyTimeTravelSwitch());
  EXPECT_TRUE(state_.TimeTravelMode);
  EXPECT_TRUE(state_.ReadOnlyMode);
  // Compared exactly, as the encoding must keep every bit of the double.
  EXPECT_EQ(state_.TimeTravelDate, moment) << "bit for bit";
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(TimeTravelSwitch, InvalidValueIsRefusedWithAMessage) {
  const std::string cases[] = {
      "abc",                        // lower case is no base-32 digit here
      "ZZZZ",                       // no digit at all
      "1",                          // a tiny pattern: the data of 1899
      DoubleToHex32(0.0),           // 1899-12-30
      DoubleToHex32(1.5),           // 1899-12-31
      DoubleToHex32(-400.0),        // before 1899
      DoubleToHex32(3.0e6),         // after 9999
      DoubleToHex32(std::nan("")),  //
      DoubleToHex32(INFINITY),      //
      "-" + DoubleToHex32(45000.0),
  };
  for (const auto& value : cases) {
    SCOPED_TRACE(value);
    TArgs args({"timetravel=" + value});
    // Cleared for each value, so exactly one error must come from each refusal.
    ui_.Clear();
    EXPECT_FALSE(ApplyTimeTravelSwitch());
    EXPECT_FALSE(state_.TimeTravelMode);
    EXPECT_FALSE(state_.ReadOnlyMode);
    // A refused value leaves no date behind.
    EXPECT_EQ(state_.TimeTravelDate, 0.0);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].kind, TMsgKind::Error);
    // The message uses the German word for the switch and repeats the refused value.
    EXPECT_NE(ui_.messages[0].text.find("Zeitreise"), std::string::npos);
    EXPECT_NE(ui_.messages[0].text.find(value), std::string::npos);
  }
}

}  // namespace
