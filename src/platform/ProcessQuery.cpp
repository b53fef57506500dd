#include "platform/ProcessQuery.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/OsText.h"
#include "platform/PlatformFiles.h"

namespace {

// The target of a link below /proc (system bytes); false when it cannot be read.
bool ReadProcLink(const std::string& link, std::string& target, int& error) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
      error = errno;
      return false;
    }
    if (static_cast<size_t>(n) < buffer.size()) {
      target.assign(buffer.data(), static_cast<size_t>(n));
      return true;
    }
    if (buffer.size() >= 65536) {
      error = ENAMETOOLONG;
      return false;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The path with symbolic links resolved: of the whole path, else (the file is gone) of its
// folder; as given when neither can be resolved.
std::string Resolved(const std::string& path) {
  std::string resolved;
  if (PfRealPath(path, resolved) == 0) return resolved;
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && PfRealPath(path.substr(0, slash), resolved) == 0)
    return resolved + path.substr(slash);
  return path;
}

// The file a process runs, as the system names it (program text); empty when it cannot tell.
std::string ProgramOf(const std::string& pid) {
  std::string target;
  int error = 0;
  if (ReadProcLink("/proc/" + pid + "/exe", target, error)) {
    // A file replaced or deleted since the start keeps its name with this mark.
    static const std::string kDeleted = " (deleted)";
    if (target.size() > kDeleted.size() &&
        target.compare(target.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
      target.resize(target.size() - kDeleted.size());
    return OsToAnsi(target);
  }
  // Kernel threads run no file; a process of another account may not be looked into
  // (without the right to trace it), but its command line is open to every account.
  if (error != EACCES && error != EPERM) return std::string();
  std::ifstream in("/proc/" + pid + "/cmdline", std::ios::binary);
  std::string first;
  if (!std::getline(in, first, '\0') || first.empty() || first[0] != '/') return std::string();
  return Resolved(OsToAnsi(first));
}

}  // namespace

int PfSocketPeer(int fd, TPfPeer& peer) {
  peer = TPfPeer{};
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
    return errno != 0 ? errno : EIO;
  // A socket that is not connected reports no process.
  if (credentials.pid <= 0) return ENOTCONN;
  peer.pid = static_cast<int>(credentials.pid);
  peer.account = static_cast<unsigned>(credentials.uid);
  return 0;
}

std::vector<int> PfProcessesRunning(const std::string& programFile) {
  std::vector<int> pids;
  if (programFile.empty() || programFile[0] != '/') return pids;
  const std::string wanted = Resolved(programFile);
  std::vector<TPfFolderEntry> entries;
  if (PfListFolder("/proc", entries) != 0) return pids;
  const std::string self = std::to_string(::getpid());
  for (const TPfFolderEntry& entry : entries) {
    const std::string& name = entry.name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos ||
        name.size() > 9 || name == self)
      continue;
    if (ProgramOf(name) == wanted) pids.push_back(std::stoi(name));
  }
  return pids;
}
