#include "platform/ProcessQuery.h"

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

constexpr unsigned kOtherAccount = 47141;
constexpr unsigned kObserver = 47142;

TEST(ProcessQuery, TheOtherEndOfALocalSocket) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  TPfPeer peer;
  EXPECT_EQ(PfSocketPeer(pair[0], peer), 0);
  EXPECT_EQ(peer.pid, getpid());
  EXPECT_EQ(peer.account, geteuid());
  close(pair[0]);
  close(pair[1]);

  // Nobody at the other end, or no socket at all: no answer to believe.
  const int alone = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(alone, 0);
  EXPECT_NE(PfSocketPeer(alone, peer), 0);
  close(alone);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  EXPECT_NE(PfSocketPeer(pipeEnds[0], peer), 0);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

std::vector<int> Pids(const TWaitingProgram& program) { return {program.Pid()}; }

// A program counts by the file it runs, not by its name: the same name in another folder is
// another program.
TEST(ProcessQuery, TheProcessesThatRunAFile) {
  TTempDir installed, other, links;
  const std::string program = installed.Dir() + "Tessaro";
  EXPECT_EQ(PfProcessesRunning(program), std::vector<int>{});
  EXPECT_EQ(PfProcessesRunning("Tessaro"), std::vector<int>{}) << "only a full path names a file";

  TWaitingProgram elsewhere(other.Dir() + "Tessaro", geteuid());
  ASSERT_GT(elsewhere.Pid(), 0);
  EXPECT_EQ(PfProcessesRunning(program), std::vector<int>{});
  EXPECT_EQ(PfProcessesRunning(other.Dir() + "Tessaro"), Pids(elsewhere));

  TWaitingProgram running(program, geteuid());
  ASSERT_GT(running.Pid(), 0);
  EXPECT_EQ(PfProcessesRunning(program), Pids(running));
  // The folder reached through a link is the same folder.
  std::filesystem::create_directory_symlink(installed.Path(), links.Path() / "opt");
  EXPECT_EQ(PfProcessesRunning(links.Dir() + "opt/Tessaro"), Pids(running));
  // Replaced after the start, or gone: the process still runs what was installed there.
  WriteAllBytes(installed.Dir() + "new", "a newer program");
  ASSERT_EQ(std::rename((installed.Dir() + "new").c_str(), program.c_str()), 0);
  EXPECT_EQ(PfProcessesRunning(program), Pids(running));
  ASSERT_EQ(unlink(program.c_str()), 0);
  EXPECT_EQ(PfProcessesRunning(program), Pids(running));
}

// Every account's process counts, also for an account that may not look into it.
TEST(ProcessQuery, AProcessOfAnotherAccountCounts) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: running a program as another account needs root";
  TTempDir installed;
  ASSERT_EQ(chmod(installed.Dir().c_str(), 0755), 0);
  const std::string program = installed.Dir() + "Tessaro";
  TWaitingProgram running(program, kOtherAccount);
  ASSERT_GT(running.Pid(), 0);
  EXPECT_EQ(PfProcessesRunning(program), Pids(running));

  const int pid = running.Pid();
  const int seen = ExitCodeInChild(installed, [&program, pid] {
    if (setgroups(0, nullptr) != 0 || setgid(kObserver) != 0 || setuid(kObserver) != 0) return 2;
    // Really kept out: the file it runs is not told to this account.
    char target[256];
    if (readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target) >= 0)
      return 3;
    return PfProcessesRunning(program) == std::vector<int>{pid} ? 0 : 1;
  });
  EXPECT_EQ(seen, 0) << "2: no account to switch to, 3: not kept out, 1: not counted";
}

}  // namespace
