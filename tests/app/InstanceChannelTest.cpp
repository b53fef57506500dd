#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/StartupTestSupport.h"
#include "basic/widgets/InstanceChannel.h"
#include "platform/OsText.h"

namespace {

constexpr const char* kChannel = "TestChannel";

TEST(InstanceChannel, ListenerAnswersTheCodeItGot) {
  TInstanceDirScope dir;
  EXPECT_EQ(SendBesideEventLoop(kChannel, 2), 0) << "nobody listens";
  EXPECT_FALSE(ExistsBesideEventLoop(kChannel));

  TChannelListener listener(kChannel);
  ASSERT_TRUE(listener.Listen());
  std::vector<int> got;
  listener.SetReceiver([&](int code) {
    got.push_back(code);
    return code == 2 ? 1 : 77;
  });
  EXPECT_TRUE(ExistsBesideEventLoop(kChannel));
  EXPECT_EQ(SendBesideEventLoop(kChannel, 2), 1);
  EXPECT_EQ(SendBesideEventLoop(kChannel, -5), 77);
  EXPECT_EQ(got, (std::vector<int>{2, -5}));
}

TEST(InstanceChannel, ListenerWithoutReceiverLeavesTheSenderUnanswered) {
  TInstanceDirScope dir;
  TChannelListener listener(kChannel);
  ASSERT_TRUE(listener.Listen());
  EXPECT_TRUE(ExistsBesideEventLoop(kChannel));
  EXPECT_EQ(SendBesideEventLoop(kChannel, 2), 0);
}

TEST(InstanceChannel, OnlyTheListenerThatMadeTheSocketRemovesIt) {
  TInstanceDirScope dir;
  const std::string socketFile = ChannelSocketPath(kChannel);
  TChannelListener first(kChannel);
  ASSERT_TRUE(first.Listen());
  first.SetReceiver([](int) { return 1; });
  {
    TChannelListener second(kChannel);
    EXPECT_FALSE(second.Listen()) << "the channel is taken";
    EXPECT_FALSE(second.Listening());
    second.Remove();
  }  // the second one is gone: the first one's socket must stay
  EXPECT_EQ(access(socketFile.c_str(), F_OK), 0);
  EXPECT_EQ(SendBesideEventLoop(kChannel, 2), 1);
  first.Remove();
  EXPECT_NE(access(socketFile.c_str(), F_OK), 0);
  EXPECT_FALSE(ExistsBesideEventLoop(kChannel));
}

TEST(InstanceChannel, SocketLeftByADeadProcessIsTakenOver) {
  TInstanceDirScope dir;
  const std::string socketFile = ChannelSocketPath(kChannel);
  // A bound socket whose owner is gone: the file stays, nobody accepts.
  {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketFile.size(), sizeof address.sun_path);
    socketFile.copy(address.sun_path, socketFile.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }
  ASSERT_EQ(access(socketFile.c_str(), F_OK), 0);
  EXPECT_FALSE(ExistsBesideEventLoop(kChannel));
  TChannelListener listener(kChannel);
  ASSERT_TRUE(listener.Listen());
  listener.SetReceiver([](int) { return 1; });
  EXPECT_EQ(SendBesideEventLoop(kChannel, 2), 1);
}

// One program per desktop: a start on another display of the same user does not find the
// program of the first display.
TEST(InstanceChannel, SocketIsPerDisplay) {
  TInstanceDirScope dir;
  TEnvScope wayland("WAYLAND_DISPLAY", nullptr);
  std::string first, second;
  auto listener = std::make_unique<TChannelListener>(kChannel);
  {
    TEnvScope display("DISPLAY", ":7");
    first = ChannelSocketPath(kChannel);
    EXPECT_EQ(SessionDisplay(), ":7");
    ASSERT_TRUE(listener->Listen());
    EXPECT_TRUE(ExistsBesideEventLoop(kChannel));
  }
  {
    TEnvScope display("DISPLAY", ":8");
    second = ChannelSocketPath(kChannel);
    EXPECT_NE(first, second);
    EXPECT_FALSE(ExistsBesideEventLoop(kChannel)) << "the other display's program is not ours";
    TChannelListener beside(kChannel);
    EXPECT_TRUE(beside.Listen()) << "a program of its own on this display";
  }
  {
    TEnvScope display("DISPLAY", nullptr);
    EXPECT_FALSE(ExistsBesideEventLoop(kChannel));
  }
  {
    // A Wayland session's display is a name or a path; either gives a file name of its own.
    TEnvScope display("DISPLAY", ":7");
    TEnvScope way("WAYLAND_DISPLAY", "/run/user/1000/wayland-1");
    const std::string path = ChannelSocketPath(kChannel);
    EXPECT_NE(path, first);
    EXPECT_EQ(path.rfind(dir.Dir().Dir(), 0), 0u) << path;
    EXPECT_NE(path.substr(path.rfind('/') + 1).find("_run_user_1000_wayland-1"), std::string::npos)
        << path;
  }
}

// One display, however it is written: its host and number, not its text.
TEST(InstanceChannel, DisplayIsItsHostAndNumber) {
  struct Case {
    const char* wayland;
    const char* x11;
    const char* identity;
  };
  const Case cases[] = {
      {"", ":41", ":41"},
      {"", ":41.0", ":41"},
      {"", ":041.1", ":41"},
      {"", "unix:41", ":41"},
      {"", "unix/:41.0", ":41"},
      {"", "unix/host:41", ":41"},
      {"", "Server:10.0", "server:10"},
      {"", "tcp/server:10", "server:10"},
      {"", "localhost:10.0", "localhost:10"},  // forwarded over the network: not ":10"
      {"", "/tmp/launch-x/org.xquartz:0", "/tmp/launch-x/org.xquartz:0"},
      {"", "", ""},
      {"", "kein Display", "kein Display"},
      {"", ":", ":"},
      {"", ":4x", ":4x"},
      {"", ":4.", ":4."},
      {"wayland-1", ":41", "/run/user/1000/wayland-1"},
      {"/run/user/1000/wayland-1", "", "/run/user/1000/wayland-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wayland) + " | " + c.x11);
    EXPECT_EQ(DisplayIdentity(c.wayland, c.x11, "/run/user/1000"), c.identity);
  }
  EXPECT_EQ(DisplayIdentity("wayland-1", "", ""), "wayland-1");

  // A program running on ":7" is found by a start on ":7.0", not by one on ":70".
  TInstanceDirScope dir;
  TEnvScope wayland("WAYLAND_DISPLAY", nullptr);
  TChannelListener listener(kChannel);
  {
    TEnvScope display("DISPLAY", ":7");
    ASSERT_TRUE(listener.Listen());
  }
  {
    TEnvScope display("DISPLAY", ":7.0");
    EXPECT_EQ(SessionDisplay(), ":7");
    EXPECT_TRUE(ExistsBesideEventLoop(kChannel));
  }
  {
    TEnvScope display("DISPLAY", ":70");
    EXPECT_FALSE(ExistsBesideEventLoop(kChannel));
  }
}

TEST(InstanceChannel, SocketIsPerUserAndPerChannel) {
  TInstanceDirScope dir;
  const std::string a = ChannelSocketPath(kInstanceChannelName);
  const std::string b = ChannelSocketPath(kLoaderChannelName);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(dir.Dir().Dir(), 0), 0u) << a;
  EXPECT_NE(a.find(std::string(kInstanceChannelName) + "-" + std::to_string(getuid())),
            std::string::npos);
}

constexpr unsigned kOtherAccount = 47121;

// A socket of the channel's name that another account made (here in a folder open to
// everybody) is not the running program, whatever it answers: nobody believes it, no code
// reaches it, and this account's program takes the name over.
TEST(InstanceChannel, AListenerOfAnotherAccountIsNotBelieved) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: another account's listener needs root to start";
  TInstanceDirScope dir;
  ASSERT_EQ(chmod(dir.Dir().Dir().c_str(), 0777), 0);
  TForeignListener other(ChannelSocketPath(kChannel), kOtherAccount);
  ASSERT_TRUE(other.Listening());
  EXPECT_FALSE(ExistsBesideEventLoop(kChannel));
  EXPECT_EQ(SendBesideEventLoop(kChannel, 2), 0);

  TChannelListener own(kChannel);
  ASSERT_TRUE(own.Listen()) << "the name is this account's";
  own.SetReceiver([](int) { return 1; });
  EXPECT_TRUE(ExistsBesideEventLoop(kChannel));
  EXPECT_EQ(SendBesideEventLoop(kChannel, 2), 1);
  EXPECT_EQ(other.CodesHeard(), 0);
}

// A process of another account that reaches the socket (its mode keeps others out, but only
// from a moment after it was made) is not heard.
TEST(InstanceChannel, ASenderOfAnotherAccountIsNotHeard) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: another account's sender needs root to start";
  TInstanceDirScope dir;
  ASSERT_EQ(chmod(dir.Dir().Dir().c_str(), 0777), 0);
  TChannelListener listener(kChannel);
  ASSERT_TRUE(listener.Listen());
  std::vector<int> got;
  listener.SetReceiver([&got](int code) {
    got.push_back(code);
    return 1;
  });
  const std::string path = ChannelSocketPath(kChannel);
  ASSERT_EQ(chmod(path.c_str(), 0777), 0);
  const int answer = RunBesideEventLoop<int>([&dir, &path] {
    return ExitCodeInChild(dir.Dir(), [&path] {
      if (setgroups(0, nullptr) != 0 || setgid(kOtherAccount) != 0 || setuid(kOtherAccount) != 0)
        return 99;
      return SendCodeOnSocket(path, 2);
    });
  });
  EXPECT_EQ(answer, 0) << "99: no account to switch to";
  EXPECT_EQ(got, std::vector<int>{});
  EXPECT_EQ(SendBesideEventLoop(kChannel, 2), 1) << "this account's sender is heard";
  EXPECT_EQ(got, std::vector<int>{2});
}

}  // namespace
