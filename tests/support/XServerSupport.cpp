/*
 * Starts Xvfb in a child that reports its chosen display number on a pipe, and reads that number
 * waiting up to 30 seconds per byte. Client connections and an optional openbox then use the same
 * display. The destructor ends openbox before the server, each with SIGTERM and, ten seconds
 * later, SIGKILL through WaitPidWithDeadline.
 */
#include "support/XServerSupport.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <xcb/xcb.h>

#include "platform/WindowFrames.h"
#include "support/TestSupport.h"

namespace {

void Stop(pid_t& pid) {
  // A pid of -1 or 0 means nothing runs; kill with 0 would signal the whole process group.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // A server that ignores the request is killed at the deadline.
  WaitPidWithDeadline(pid, nullptr, std::chrono::seconds(10));
  pid = -1;
}

}  // namespace

bool ProgramInstalled(const char* name) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (access((std::string(dir) + name).c_str(), X_OK) == 0) return true;
  return false;
}

TXServer::TXServer(int width, int height) {
  int fds[2];
  // Without a pipe no server is started and Display stays empty.
  if (pipe(fds) != 0) return;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ = fork();
  if (server_ == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
           screen.c_str(), static_cast<char*>(nullptr));
    // Reached only when Xvfb could not be run; the pipe then closes with no number.
    _exit(127);
  }
  // Closing the parent's write end lets read see end of file if the server dies.
  close(fds[1]);
  // The number comes once the server listens; a loaded machine may take a while.
  std::string number;
  pollfd wait{fds[0], POLLIN, 0};
  while (server_ > 0 && poll(&wait, 1, 30000) > 0) {
    char c;
    // Stops at the newline, at end of file or on error; the bytes 4, 2 and a newline give ":42".
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

TXServer::~TXServer() {
  Stop(manager_);
  Stop(server_);
}

xcb_connection_t* TXServer::Connect() const {
  if (display_.empty()) return nullptr;
  xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
  if (!xcb_connection_has_error(c)) return c;
  xcb_disconnect(c);
  return nullptr;
}

bool TXServer::StartWindowManager() {
  // An openbox already running counts as success; without a display the result is false.
  if (display_.empty() || manager_ > 0) return manager_ > 0;
  manager_ = fork();
  if (manager_ == 0) {
    setenv("DISPLAY", display_.c_str(), 1);
    // Its complaints about a session and a menu it does not need are no part of the output.
    if (FILE* quiet = std::freopen("/dev/null", "w", stderr)) (void)quiet;
    if (FILE* quiet = std::freopen("/dev/null", "w", stdout)) (void)quiet;
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (manager_ < 0) return false;
  xcb_connection_t* c = Connect();
  bool runs = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls every 20 ms; an openbox that exits early, for instance because it could not be run, ends
  // the wait at once.
  while (c && !(runs = WindowManagerRuns(c)) && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(manager_, nullptr, WNOHANG) == manager_) {
      // Already reaped, so -1 keeps Stop from signalling a pid that may have been reused.
      manager_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (c) xcb_disconnect(c);
  return runs;
}
