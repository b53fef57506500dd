/*
 * Implements the test helpers. Fixture files are read and written whole. Forked children are
 * reaped through WaitPidWithDeadline, so a hung one is killed instead of blocking the run, and
 * ExitCodeInChild and ExitCodeAsAccount build on it to give a body's exit code or -1. TTempDir,
 * TEnvScope and TUtcZone change something in their constructor and undo it in their destructor, so
 * they must outlive the code that relies on them. TRecordingInteraction appends every message and
 * question to its vectors and pops scripted answers and inputs from the front of its queues.
 */
#include "support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

TTempDir::TTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tessaro-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place and creates the folder with mode 0700, so tmpl
  // holds the real name afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // Tests may leave read-only files or folders behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Errors go into ec instead of being thrown, because a destructor must not throw; a failed
    // step only ends the loop, and removal is still tried.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  // The top folder gets its rights as well, so that remove_all can list it and delete its entries.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ReadAllBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing or unreadable file yields an empty string; TWaitingProgram relies on that to try its
  // next sleep candidate.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAllBytes(const std::string& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

pid_t WaitPidWithDeadline(pid_t child, int* status, std::chrono::seconds limit) {
  int local = 0;
  // status may be null; a local stands in so waitpid always has somewhere to write.
  if (!status) status = &local;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pid_t waited = 0;
  // Polls with WNOHANG every 2 ms until the child changes state or the deadline passes; with the
  // one-minute default that is up to about 30000 polls.
  while ((waited = waitpid(child, status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    usleep(2000);
  // waited is the child's pid once it changed state, or -1 when waitpid itself failed; either is
  // passed on unchanged.
  if (waited != 0) return waited;
  std::fprintf(stderr, "the child process %d did not end within %llds and was killed\n",
               static_cast<int>(child), static_cast<long long>(limit.count()));
  // SIGKILL cannot be caught, so the blocking waitpid after it returns and leaves no zombie.
  kill(child, SIGKILL);
  waitpid(child, status, 0);
  return -1;
}

namespace {

// The exit code of a child (-1: it did not exit, or not within a minute, and was ended).
int WaitForChild(pid_t child) {
  int status = 0;
  // Only a normal exit counts; a child ended by a signal also gives -1.
  return WaitPidWithDeadline(child, &status) == child && WIFEXITED(status) ? WEXITSTATUS(status)
                                                                           : -1;
}

}  // namespace

std::map<std::string, std::string> FolderSnapshot(const std::string& folder) {
  std::map<std::string, std::string> all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    // Each value is mode/uid/ followed, for regular files only, by their bytes, so a change of
    // rights, owner or content changes the string; lstat describes a link itself, not its target.
    std::string what = std::to_string(st.st_mode) + "/" + std::to_string(st.st_uid) + "/";
    if (S_ISREG(st.st_mode)) what += ReadAllBytes(entry.path().string());
    all[entry.path().string()] = what;
  }
  return all;
}

int ExitCodeInChild(const TTempDir& dir, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  // _exit skips this process's atexit handlers and does not flush the stdio buffers copied from
  // the parent a second time.
  if (child == 0) _exit(body());
  const int code = WaitForChild(child);
  // Reset only after the child has ended, so the body's changes to the folder's rights hold for
  // its whole run.
  chmod(dir.Dir().c_str(), 0755);
  return code;
}

int ExitCodeAsAccount(unsigned uid, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // Groups are dropped and the gid set before setuid, because once the uid is changed the
    // process may no longer change its groups.
    if (uid != 0 && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0))
      _exit(126);
    _exit(body());
  }
  return WaitForChild(child);
}

// Same order as above: the gid first, then the uid.
bool LeaveRootRights() { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); }

TEnvScope::TEnvScope(const char* name, const char* value) : name_(name) {
  // The old value is copied now, because the pointer from getenv may not stay valid after setenv.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

TEnvScope::~TEnvScope() {
  // An empty old_ means the variable was absent, so it is removed instead of being set to an empty
  // string.
  if (old_)
    setenv(name_.c_str(), old_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

TWaitingProgram::TWaitingProgram(const std::string& file, unsigned account) {
  std::string sleep;
  for (const char* candidate : {"/bin/sleep", "/usr/bin/sleep"}) {
    sleep = ReadAllBytes(candidate);
    if (!sleep.empty()) break;
  }
  // Every failure before the child runs leaves pid_ at 0.
  if (sleep.empty()) return;
  WriteAllBytes(file, sleep);
  if (chmod(file.c_str(), 0755) != 0) return;
  // The child reports why it failed through the pipe; the pipe closing unwritten says the
  // file now runs.
  int report[2];
  // O_CLOEXEC closes the child's write end on a successful exec; that is what makes an empty read
  // mean success.
  if (pipe2(report, O_CLOEXEC) != 0) return;
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return;
  }
  if (child == 0) {
    close(report[0]);
    int error = 0;
    if (account != geteuid() &&
        (setgroups(0, nullptr) != 0 || setgid(account) != 0 || setuid(account) != 0))
      error = errno;
    else
      execl(file.c_str(), file.c_str(), "600", static_cast<char*>(nullptr));
    // execl returns only on failure, with errno set.
    if (error == 0) error = errno;
    (void)!write(report[1], &error, sizeof error);
    _exit(127);
  }
  close(report[1]);
  int error = 0;
  ssize_t got;
  // Retries on EINTR; 0 bytes come only once the write end is closed, after an exec or after an
  // exit without a report.
  while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {}
  close(report[0]);
  if (got == 0) {
    pid_ = child;
    return;
  }
  std::fprintf(stderr, "%s could not be run: %s\n", file.c_str(), std::strerror(error));
  // The failed child exits right after its report, so this blocking wait returns.
  waitpid(child, nullptr, 0);
}

TWaitingProgram::~TWaitingProgram() {
  if (pid_ == 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

void TRecordingInteraction::ShowMessage(TMsgKind kind, const std::string& text) {
  messages.push_back({kind, text, ""});
}

void TRecordingInteraction::ShowCaptionedMessage(TMsgKind kind, const std::string& caption,
                                                 const std::string& text) {
  messages.push_back({kind, text, caption});
}

int TRecordingInteraction::Ask(TMsgKind kind, const std::string& text, TAskButtons buttons) {
  questions.push_back(text);
  (void)kind;
  // kind plays no part in the answer.
  if (answers.empty()) return buttons == TAskButtons::YesNo ? mrNo : mrCancel;
  int a = answers.front();
  answers.pop_front();
  return a;
}

int TRecordingInteraction::AskButtons(const std::string& text, const std::string&,
                                      const std::string&, bool, const std::string&) {
  questions.push_back(text);
  if (answers.empty()) return 0;
  int a = answers.front();
  answers.pop_front();
  return a;
}

bool TRecordingInteraction::InputText(const std::string& prompt, std::string& value,
                                      bool editable) {
  questions.push_back(prompt);
  if (inputs.empty()) return false;
  // An input is used up even when not editable, so the script stays in step with the prompts.
  if (editable) value = inputs.front();
  inputs.pop_front();
  return true;
}

std::string TRecordingInteraction::AllText() const {
  std::string all;
  for (const auto& m : messages) {
    if (!all.empty()) all += "\n";
    all += m.text;
  }
  return all;
}

// answers, inputs and pendingEventCalls are kept, so a script set before Clear still applies.
void TRecordingInteraction::Clear() {
  messages.clear();
  questions.clear();
}

TUtcZone::TUtcZone() {
  if (const char* old = std::getenv("TZ")) old_ = old;
  setenv("TZ", "UTC", 1);
  // tzset makes the C library read TZ again at once, not at its next time conversion.
  tzset();
}

TUtcZone::~TUtcZone() {
  if (old_) setenv("TZ", old_->c_str(), 1);
  else unsetenv("TZ");
  tzset();
}
