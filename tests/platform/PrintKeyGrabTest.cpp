// The print-screen key grab on a real X server of its own (Xvfb), with a second client in
// the place of another program.
#include "platform/PrintKeyGrab.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <xcb/xcb.h>

namespace {

bool XvfbInstalled() {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    const std::string path = std::string(dir) + "Xvfb";
    if (access(path.c_str(), X_OK) == 0) return true;
  }
  return false;
}

// An X server for the test alone. Xvfb picks a display nobody uses itself and names it on
// a pipe (-displayfd): a number chosen here could be taken by another run starting at the
// same moment, and the test would then talk to that run's server.
class TXvfb {
 public:
  TXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
             "640x480x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The number comes once the server listens; a loaded machine may take a while.
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    while (pid_ > 0 && poll(&wait, 1, 30000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~TXvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // A client connection to the server, once it named its display.
  xcb_connection_t* Connect() const {
    if (display_.empty()) return nullptr;
    xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
    if (!xcb_connection_has_error(c)) return c;
    xcb_disconnect(c);
    return nullptr;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace

// Held by this program while it wants it; another program that holds it already keeps it,
// and the grab goes on without a word; given back, the other program can take it.
TEST(PrintKeyGrab, TakesThePrintKeyUnlessAnotherProgramHoldsIt) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed: the X11 grab is not tried";
  TXvfb server;
  xcb_connection_t* ours = server.Connect();
  ASSERT_NE(ours, nullptr) << "Xvfb did not start";
  xcb_connection_t* other = server.Connect();
  ASSERT_NE(other, nullptr);

  TPrintKeyGrab grab;
  EXPECT_EQ(grab.Grab(ours), 5);
  TPrintKeyGrab theirs;
  EXPECT_EQ(theirs.Grab(other), 0) << "every combination is ours";
  grab.Release();
  EXPECT_EQ(theirs.Grab(other), 5);
  EXPECT_EQ(grab.Grab(ours), 0) << "now the other program keeps them";
  EXPECT_EQ(grab.Held(), 0);
  theirs.Release();

  // No connection (Wayland, the offscreen platform): nothing grabbed, nothing broken.
  EXPECT_EQ(TPrintKeyGrab().Grab(nullptr), 0);
  xcb_disconnect(other);
  xcb_disconnect(ours);
}
