#pragma once
// What the system tells about other processes: who is at the other end of a local socket,
// and which processes run a given program file. Paths are program texts (1252), converted
// as in PlatformFiles.h.

#include <string>
#include <vector>

// The process at the other end of a connected local socket and the account it runs as, as
// the system recorded them when the connection was made (for the connecting side: when the
// other end began to listen). Nobody can forge them, unlike a socket's name or owner.
struct TPfPeer {
  int pid = 0;
  unsigned account = 0;
};
// 0, or an errno value (ENOTSOCK, ENOTCONN, ...).
int PfSocketPeer(int fd, TPfPeer& peer);

// The processes of any account that run the program file `programFile`, compared after
// symbolic links are resolved; one whose file was replaced or deleted after it started
// counts for the file it was started from. A process of another account that this one may
// not look into counts when its command line names the file by its absolute path. Our own
// process is never counted.
std::vector<int> PfProcessesRunning(const std::string& programFile);
