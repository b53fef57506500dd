#pragma once
// Helpers of the start-up tests: a private folder for the program's sockets, so no test
// ever meets a Tessaro the user runs, and sending on a channel from a second thread while
// this thread serves the listener's events.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "basic/widgets/InstanceChannel.h"
#include "support/TestSupport.h"

class TInstanceDirScope {
 public:
  TInstanceDirScope() {
    if (const char* old = std::getenv("TESSARO_INSTANCE_DIR")) {
      hadOld_ = true;
      old_ = old;
    }
    setenv("TESSARO_INSTANCE_DIR", dir_.Path().c_str(), 1);
  }
  ~TInstanceDirScope() {
    if (hadOld_)
      setenv("TESSARO_INSTANCE_DIR", old_.c_str(), 1);
    else
      unsetenv("TESSARO_INSTANCE_DIR");
  }
  TInstanceDirScope(const TInstanceDirScope&) = delete;
  TInstanceDirScope& operator=(const TInstanceDirScope&) = delete;
  const TTempDir& Dir() const { return dir_; }

 private:
  TTempDir dir_;
  bool hadOld_ = false;
  std::string old_;
};

// Runs `work` on a second thread and serves this thread's events until it is done.
template <typename T>
T RunBesideEventLoop(std::function<T()> work) {
  auto future = std::async(std::launch::async, std::move(work));
  while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return future.get();
}

inline int SendBesideEventLoop(const std::string& channel, int code) {
  return RunBesideEventLoop<int>([channel, code] { return SendChannelCode(channel, code); });
}

inline bool ExistsBesideEventLoop(const std::string& channel) {
  return RunBesideEventLoop<bool>([channel] { return ChannelListenerExists(channel); });
}

// A session without a runtime folder (su, ssh) and without the tests' instance folder: the
// sockets fall back to the temporary folder, here one of the test's own that is open to
// every account as /tmp is.
class TSessionWithoutRuntimeFolder {
 public:
  TSessionWithoutRuntimeFolder() { chmod(temp_.Dir().c_str(), 01777); }
  // With a trailing "/".
  std::string Temp() const { return temp_.Dir(); }

 private:
  TTempDir temp_;
  TEnvScope tmp_{"TMPDIR", temp_.Path().c_str()};
  TEnvScope instance_{"TESSARO_INSTANCE_DIR", nullptr};
  TEnvScope runtime_{"XDG_RUNTIME_DIR", nullptr};
};

// The raw end of a sender, for a process that has no event loop (a child that took another
// account): connects to `path`, sends `code` (below 256) and returns the answer; 0 when none came within
// the channel's time-out.
inline int SendCodeOnSocket(const std::string& path, int code) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return 0;
  path.copy(address.sun_path, path.size());
  const timeval timeout{kChannelTimeoutMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  const unsigned char bytes[4] = {static_cast<unsigned char>(code), 0, 0, 0};
  unsigned char answer[4] = {0, 0, 0, 0};
  size_t got = 0;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      write(fd, bytes, 4) == 4)
    while (got < 4) {
      const ssize_t n = read(fd, answer + got, 4 - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  close(fd);
  return got == 4 ? answer[0] : 0;
}

// Another account listening on a socket at `path`, as a program of its own would: a child
// process that took that account (this process is root; the folder must let it in) binds
// there and answers every code with 1. Ended at the end.
class TForeignListener {
 public:
  TForeignListener(const std::string& path, unsigned account) {
    int ready[2], heard[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    if (pipe2(heard, O_CLOEXEC | O_NONBLOCK) != 0) {
      close(ready[0]);
      close(ready[1]);
      return;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      close(heard[0]);
      int error = 0;
      if (setgroups(0, nullptr) != 0 || setgid(account) != 0 || setuid(account) != 0) error = errno;
      const int fd = error != 0 ? -1 : socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (error == 0 && path.size() >= sizeof address.sun_path) error = ENAMETOOLONG;
      if (error == 0) path.copy(address.sun_path, path.size());
      if (error == 0 &&
          (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
           listen(fd, 8) != 0))
        error = errno;
      (void)!write(ready[1], &error, sizeof error);
      if (error != 0) _exit(1);
      for (;;) {
        const int connection = accept(fd, nullptr, nullptr);
        if (connection < 0) continue;
        unsigned char code[4];
        size_t got = 0;
        while (got < 4) {
          const ssize_t n = read(connection, code + got, 4 - got);
          if (n <= 0) break;
          got += static_cast<size_t>(n);
        }
        if (got == 4) {
          (void)!write(heard[1], code, 4);
          const unsigned char one[4] = {1, 0, 0, 0};
          (void)!write(connection, one, 4);
        }
        close(connection);
      }
    }
    close(ready[1]);
    close(heard[1]);
    heard_ = heard[0];
    if (child < 0) {
      close(ready[0]);
      return;
    }
    int error = -1;
    const ssize_t got = read(ready[0], &error, sizeof error);
    close(ready[0]);
    if (got == sizeof error && error == 0) {
      pid_ = child;
    } else {
      WaitPidWithDeadline(child, nullptr);
    }
  }
  ~TForeignListener() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (heard_ >= 0) close(heard_);
  }
  TForeignListener(const TForeignListener&) = delete;
  TForeignListener& operator=(const TForeignListener&) = delete;

  bool Listening() const { return pid_ > 0; }
  // How many codes it got so far.
  int CodesHeard() {
    unsigned char code[4];
    while (read(heard_, code, 4) == 4) ++codes_;
    return codes_;
  }

 private:
  pid_t pid_ = 0;
  int heard_ = -1;
  int codes_ = 0;
};
