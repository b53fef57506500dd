/*
 * Starts programs, waits for them, detaches them and finds them on PATH, and checks what a caller
 * gets back in each case: whether the start worked, the error, the pid and the exit code. A
 * started child must either be collected by the caller or never belong to this process. After each
 * test, NoChildLeft checks that no child is left. A program started in a process group of its own
 * can be waited for with a time limit and then ended together with its own children.
 */
#include "platform/ProcessStart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

// True when this process has no child left, neither running nor a zombie.
bool NoChildLeft() {
  // errno is cleared first, so only the failure of this call is judged. A zombie child is reaped
  // by the call, and the call then returns its pid, not -1.
  errno = 0;
  return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// A script that writes its working folder and then each argument on a line of "out.txt"
// in that folder, and ends with exit code 3.
std::string WriteEchoScript(const TTempDir& dir) {
  std::string script = dir.File("echo args");
  WriteAllBytes(script,
                "#!/bin/sh\n"
                "pwd > out.txt\n"
                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> out.txt\n"
                "exit 3\n");
  // Without the execute bit the start would fail with EACCES, as it does for the plain-file case
  // below.
  chmod(script.c_str(), 0755);
  return script;
}

std::string Canonical(const std::string& path) {
  return std::filesystem::canonical(path).string();
}

}  // namespace

TEST(ProcessStart, WaitGivesTheExitCode) {
  TProcessStartOptions wait;
  wait.wait = true;
  TProcessStartResult ok = StartProcess("/bin/true", {}, wait);
  EXPECT_TRUE(ok.started);
  EXPECT_EQ(ok.exitCode, 0);
  EXPECT_EQ(ok.pid, 0);
  TProcessStartResult failing = StartProcess("/bin/sh", {"-c", "exit 7"}, wait);
  EXPECT_TRUE(failing.started);
  EXPECT_EQ(failing.exitCode, 7);
  TProcessStartResult killed = StartProcess("/bin/sh", {"-c", "kill -9 $$"}, wait);
  EXPECT_TRUE(killed.started);
  EXPECT_EQ(killed.exitCode, 128 + 9);
  EXPECT_TRUE(NoChildLeft());
}

TEST(ProcessStart, ArgumentsArriveUninterpretedInTheWorkingFolder) {
  TTempDir dir;
  std::string script = WriteEchoScript(dir);
  // Each argument means something to a shell: blanks, quotes, a variable with a semicolon, an
  // empty string, a wildcard and a backslash. The expected output holds every one of them
  // verbatim, the empty one as an empty line.
  const std::vector<std::string> args = {"two words", "\"quoted\"", "$HOME;echo x", "", "*", "a\\b"};
  TProcessStartOptions options;
  options.workDir = dir.Dir();
  options.wait = true;
  TProcessStartResult r = StartProcess(script, args, options);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 3);
  // pwd prints the folder the script ran in, so the expected text starts with the canonical path
  // of the temporary folder.
  std::string expected = Canonical(dir.Dir()) + "\n";
  for (const std::string& a : args) expected += a + "\n";
  EXPECT_EQ(ReadAllBytes(dir.File("out.txt")), expected);
}

TEST(ProcessStart, FailedStartsReportTheErrorAndLeaveNoChild) {
  TTempDir dir;
  std::string plainFile = dir.File("not executable");
  WriteAllBytes(plainFile, "#!/bin/sh\n");
  struct Case {
    std::string program;
    std::string workDir;
    int error;
  } cases[] = {
      {"/nonexistent/program", "", ENOENT},
      {dir.File("missing"), dir.Dir(), ENOENT},
      {plainFile, "", EACCES},
      {"/bin/true", dir.File("no such folder") + "/", ENOENT},
      {"", "", ENOENT},
  };
  // Mode 0 waits, mode 1 detaches and mode 2 does neither. Each failing case must give the same
  // error and leave no child in all three modes. A missing work folder gives ENOENT even though
  // /bin/true exists.
  for (const Case& c : cases) {
    for (int mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(c.program + " mode " + std::to_string(mode));
      TProcessStartOptions options;
      options.workDir = c.workDir;
      options.wait = mode == 0;
      options.detach = mode == 1;
      TProcessStartResult r = StartProcess(c.program, {}, options);
      EXPECT_FALSE(r.started);
      EXPECT_EQ(r.error, c.error);
      EXPECT_EQ(r.pid, 0);
      EXPECT_TRUE(NoChildLeft());
    }
  }
}

// A detached start reports no pid and leaves no child, because the program does not belong to this
// process.
TEST(ProcessStart, DetachedProgramIsNoChildOfOurs) {
  TProcessStartOptions detach;
  detach.detach = true;
  TProcessStartResult r = StartProcess("/bin/true", {}, detach);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.pid, 0);
  EXPECT_TRUE(NoChildLeft());
}

// Without wait the caller gets the pid and collects the child itself. A second wait on the same
// pid gives -1, because the child was already reaped.
TEST(ProcessStart, UnwaitedChildIsCollectedByTheCaller) {
  TProcessStartResult r = StartProcess("/bin/sh", {"-c", "exit 5"});
  ASSERT_TRUE(r.started);
  ASSERT_GT(r.pid, 0);
  EXPECT_EQ(WaitForProcess(r.pid), 5);
  EXPECT_TRUE(NoChildLeft());
  EXPECT_EQ(WaitForProcess(r.pid), -1);
}

TEST(ProcessStart, OurDescriptorsAreNotPassedOn) {
  TTempDir dir;
  // The descriptor is opened without O_CLOEXEC, so only StartProcess can keep it from the child. A
  // value of 3 or more means it is not one of the standard streams, which the child has anyway.
  int fd = open(dir.File("held").c_str(), O_CREAT | O_WRONLY, 0644);  // no close-on-exec
  ASSERT_GE(fd, 3);
  TProcessStartOptions wait;
  wait.wait = true;
  // $$ is the shell's own pid, so the path looks in the child's descriptor table. test exits with
  // 1 when the entry is missing.
  std::string test = "test -e /proc/$$/fd/" + std::to_string(fd);
  TProcessStartResult r = StartProcess("/bin/sh", {"-c", test}, wait);
  close(fd);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 1);  // the descriptor does not exist in the child
}

TEST(ProcessStart, RunningExecutablePathIsThisTestProgram) {
  std::string path = RunningExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  EXPECT_EQ(path, Canonical("/proc/self/exe"));
}

TEST(ProcessStart, ProgramFolderAndArgumentsGoToTheSystemAsUtf8) {
  TTempDir dir;
  // The folder exists on disk under its UTF-8 name; the program spells it in 1252.
  std::filesystem::create_directory(dir.Path() / std::filesystem::u8path(u8"Schl\u00FCssel"));
  const std::string folder1252 = dir.Dir() + "Schl\xFC" "ssel/";
  std::string script = WriteEchoScript(dir);
  std::filesystem::rename(script, dir.Path() / std::filesystem::u8path(u8"Schl\u00FCssel/echo"));
  TProcessStartOptions options;
  options.workDir = folder1252;
  options.wait = true;
  // The program path, the work folder and the arguments are all given in the single-byte spelling.
  // The expected output shows each of them in its UTF-8 form.
  TProcessStartResult r = StartProcess(folder1252 + "echo", {"M\xFC" "ller", "\x80"}, options);
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.exitCode, 3);
  const std::string utf8Folder = Canonical(dir.Dir()) + "/Schl\xC3\xBC" "ssel";
  EXPECT_EQ(ReadAllBytes(utf8Folder + "/out.txt"),
            utf8Folder + "\nM\xC3\xBC" "ller\n\xE2\x82\xAC\n");
}

TEST(ProcessStart, AGroupOfItsOwnIsWaitedForWithALimitAndEndedAsAWhole) {
  TTempDir dir;
  TProcessStartOptions group;
  group.newProcessGroup = true;
  group.quiet = true;
  group.workDir = dir.Dir();
  // Ends by itself: the exit code arrives; nothing it wrote reaches our output.
  TProcessStartResult quick = StartProcess("/bin/sh", {"-c", "echo noise; echo more >&2; exit 4"}, group);
  ASSERT_TRUE(quick.started);
  int exitCode = 0;
  EXPECT_TRUE(WaitForProcessFor(quick.pid, 60000, exitCode));
  EXPECT_EQ(exitCode, 4);

  // Runs on with a child of its own: not done within the limit, then ended with the child.
  TProcessStartResult hanging =
      StartProcess("/bin/sh", {"-c", "sleep 300 & echo $! > child; wait"}, group);
  ASSERT_TRUE(hanging.started);
  // A new process group makes the started process its leader, so the group id equals its pid.
  EXPECT_EQ(getpgid(hanging.pid), hanging.pid);
  // A limit of 0 does not wait. The process is still running, so the call returns false and sets
  // exitCode to -1.
  EXPECT_FALSE(WaitForProcessFor(hanging.pid, 0, exitCode));
  EXPECT_EQ(exitCode, -1);
  // The shell writes its child's number at once; one that never does must not hold the
  // run up, and the group is ended all the same.
  auto childWritten = [&] {
    std::error_code error;
    const auto size = std::filesystem::file_size(dir.File("child"), error);
    return !error && size > 0;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool written = childWritten();
  for (; !written && std::chrono::steady_clock::now() < deadline; written = childWritten())
    usleep(1000);
  // If the file never appears, the group is ended before the assertion fails, so the sleeping
  // child does not outlive the test.
  if (!written) KillProcessGroup(hanging.pid);
  ASSERT_TRUE(written) << "the shell did not write its child's number into " << dir.File("child")
                       << " within 30 seconds";
  // std::stoi stops at the newline the shell wrote after the number.
  const pid_t child = std::stoi(ReadAllBytes(dir.File("child")));
  KillProcessGroup(hanging.pid);
  EXPECT_TRUE(NoChildLeft());
  // The grandchild belonged to the group: SIGKILL reached it (it may linger as a zombie
  // until its new parent collects it).
  for (int i = 0; i < 1000 && kill(child, 0) == 0; ++i) {
    std::string stat = ReadAllBytes("/proc/" + std::to_string(child) + "/stat");
    if (stat.empty() || stat.substr(stat.rfind(')') + 2, 1) == "Z") break;
    usleep(1000);
  }
  const std::string stat = ReadAllBytes("/proc/" + std::to_string(child) + "/stat");
  EXPECT_TRUE(stat.empty() || stat.substr(stat.rfind(')') + 2, 1) == "Z") << stat;
  // For a pid that is no child of this process, waiting with a time limit also gives false.
  EXPECT_FALSE(WaitForProcessFor(12345678, 0, exitCode));
}

namespace {

// PATH for the lifetime of the object.
class TPathScope {
 public:
  explicit TPathScope(const std::string& value) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~TPathScope() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(FindProgramOnPath, TakesTheFirstExecutableFileOfThePathFolders) {
  TTempDir dir;
  std::filesystem::create_directories(dir.Path() / "a");
  std::filesystem::create_directories(dir.Path() / "b");
  std::filesystem::create_directories(dir.Path() / "c/tool");  // a folder is no program
  WriteAllBytes(dir.File("a/tool"), "not executable");
  WriteAllBytes(dir.File("b/tool"), "#!/bin/sh\n");
  chmod(dir.File("b/tool").c_str(), 0755);
  // The folders are searched in order. In c, "tool" is a folder. In a, the file lacks the execute
  // bit. The empty entry comes next, and then b, whose executable file is the result.
  TPathScope path(dir.File("c") + ":" + dir.File("a") + "::" + dir.File("b"));
  EXPECT_EQ(FindProgramOnPath("tool"), dir.File("b") + "/tool");
  EXPECT_EQ(FindProgramOnPath("missing"), "");
  // A name that contains a slash is not looked up in the PATH folders and gives an empty result.
  EXPECT_EQ(FindProgramOnPath("b/tool"), "");
  EXPECT_EQ(FindProgramOnPath(""), "");
}

}  // namespace
