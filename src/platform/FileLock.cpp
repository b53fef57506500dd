#include "platform/FileLock.h"

#include <cerrno>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/LinkRule.h"
#include "platform/PlatformFileAccess.h"

namespace {

// The read and write bits a new file should carry: those the folder grants for writing.
// A file the creator alone could open for writing would lock every other user out for good.
mode_t ModeForNewFile(int folder) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return 0644;
  mode_t mode = S_IRUSR | S_IWUSR;
  if (st.st_mode & S_IWGRP) mode |= S_IRGRP | S_IWGRP;
  if (st.st_mode & S_IWOTH) mode |= S_IROTH | S_IWOTH;
  return mode;
}

}  // namespace

int OpenSharedFile(const std::string& fileName, bool& created) {
  created = false;
  for (int round = 0; round < 3; ++round) {
    // The folder under the rule for links; a new file is made in it, never through a link.
    TPfParent parent;
    if (int e = parent.Open(fileName)) {
      errno = e;
      return -1;
    }
    const mode_t wanted = ModeForNewFile(parent.Folder());
    int fd;
    do {
      fd = ::openat(parent.Folder(), parent.Name().c_str(),
                    O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, wanted);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      created = true;
      // The umask may have taken bits the folder grants; give them back.
      struct stat st {};
      if (::fstat(fd, &st) == 0 && (st.st_mode & 0777) != wanted) ::fchmod(fd, wanted);
      return fd;
    }
    if (errno != EEXIST) return -1;
    const int e = PfOpenUnderLinkRule(fileName, O_RDWR | O_NOCTTY, 0, fd);
    if (e == 0) return fd;
    errno = e;
    if (e != ENOENT) return -1;
    // Deleted between the two opens: create it afresh.
  }
  errno = EAGAIN;
  return -1;
}

TFileLock::~TFileLock() { Unlock(); }

TFileLock::TFileLock(TFileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), lastError_(other.lastError_) {}

TFileLock& TFileLock::operator=(TFileLock&& other) noexcept {
  if (this != &other) {
    Unlock();
    fd_ = std::exchange(other.fd_, -1);
    lastError_ = other.lastError_;
  }
  return *this;
}

TFileLockResult TFileLock::TryLock(const std::string& fileName) {
  if (fd_ >= 0) return TFileLockResult::Locked;
  if (fileName.empty()) {
    lastError_ = ENOENT;
    return TFileLockResult::Failed;
  }
  // Another workstation may delete or replace the file between our open and our lock;
  // a lock on an unlinked file protects nothing, so such a hold is given up and retried.
  for (int round = 0; round < 3; ++round) {
    bool created = false;
    const int fd = OpenSharedFile(fileName, created);
    if (fd < 0) {
      lastError_ = errno;
      return TFileLockResult::Failed;
    }

    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;  // the whole file, however long it grows
    fl.l_pid = 0;  // required for open-file-description locks
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
      int err = errno;
      ::close(fd);
      lastError_ = err;
      return (err == EAGAIN || err == EACCES) ? TFileLockResult::Busy : TFileLockResult::Failed;
    }

    TPfFileStamp held, named;
    if (PfFdStamp(fd, held) == 0 && PfFileStamp(fileName, named) == 0 && named.exists &&
        held.device == named.device && held.inode == named.inode) {
      fd_ = fd;
      lastError_ = 0;
      return TFileLockResult::Locked;
    }
    ::close(fd);
  }
  lastError_ = EAGAIN;
  return TFileLockResult::Busy;
}

void TFileLock::Unlock() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}
