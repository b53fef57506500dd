/*
 * Holds byte ranges of a shared file as shared or exclusive locks through open-file-description
 * locks (F_OFD_SETLK), which belong to the open file rather than the process. Two TRangeLockFile
 * objects in the same process therefore conflict like two processes do. A caller opens the file
 * once, then holds, drops or tests ranges. DrawNumber uses the first byte as a short-lived
 * exclusive lock around a 4-byte counter at offset 0, giving each caller a distinct number.
 * HoldWholeFile and FileHeldByAnyone work on whole files without an object.
 */
#include "platform/RangeLock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileLock.h"
#include "platform/PlatformFiles.h"

namespace {

// A length of 0 covers from `offset` to the end of the file, including bytes added later.
struct flock Range(short type, std::int64_t offset, std::int64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  fl.l_pid = 0;  // required for open-file-description locks
  return fl;
}

// Never waits: a conflicting hold makes fcntl fail at once. Only an interrupted call is retried.
int SetLock(int fd, struct flock& fl) {
  int rc;
  do {
    rc = ::fcntl(fd, F_OFD_SETLK, &fl);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

TRangeLockFile::~TRangeLockFile() { Close(); }

bool TRangeLockFile::Open(const std::string& fileName) {
  // An object that is already open stays on its first file, and `fileName` is ignored.
  if (fd_ >= 0) return true;
  if (fileName.empty()) return false;
  bool created = false;
  fd_ = OpenSharedFile(fileName, created);
  return fd_ >= 0;
}

void TRangeLockFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TRangeLockFile::TryHold(std::int64_t offset, std::int64_t length, bool exclusive) {
  if (fd_ < 0) return false;
  struct flock fl = Range(exclusive ? F_WRLCK : F_RDLCK, offset, length);
  return SetLock(fd_, fl) == 0;
}

void TRangeLockFile::Drop(std::int64_t offset, std::int64_t length) {
  if (fd_ < 0) return;
  struct flock fl = Range(F_UNLCK, offset, length);
  SetLock(fd_, fl);
}

bool TRangeLockFile::HeldByOther(std::int64_t offset, std::int64_t length,
                                 bool exclusive) const {
  // With no file open the answer is "held", so a caller never treats a range as free when it could
  // not check.
  if (fd_ < 0) return true;
  struct flock fl = Range(exclusive ? F_WRLCK : F_RDLCK, offset, length);
  // GETLK reports only holds of other open files, so a range this object holds itself reads as
  // free.
  if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) return true;
  return fl.l_type != F_UNLCK;
}

bool TRangeLockFile::DrawNumber(std::uint32_t& number) {
  number = 0;
  if (fd_ < 0) return false;
  struct flock fl = Range(F_WRLCK, 0, 1);
  int rc;
  do {
    // Unlike SetLock this waits for the byte, since each caller must get its number.
    rc = ::fcntl(fd_, F_OFD_SETLKW, &fl);  // held for a read and a write only
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return false;
  unsigned char bytes[4] = {0, 0, 0, 0};
  const ssize_t got = ::pread(fd_, bytes, sizeof bytes, 0);
  bool ok = got >= 0;
  // Little-endian: bytes 05 00 00 00 give 5 and write back 06 00 00 00. A file shorter than 4
  // bytes counts as 0 and gets 1 written. 0xFFFFFFFF wraps to 0.
  if (ok && got == static_cast<ssize_t>(sizeof bytes))
    number = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24);
  if (ok) {
    const std::uint32_t next = number + 1;
    const unsigned char out[4] = {static_cast<unsigned char>(next), static_cast<unsigned char>(next >> 8),
                                  static_cast<unsigned char>(next >> 16),
                                  static_cast<unsigned char>(next >> 24)};
    ok = ::pwrite(fd_, out, sizeof out, 0) == static_cast<ssize_t>(sizeof out);
  }
  // Released on every path after the lock was taken, even when the read or write failed.
  fl = Range(F_UNLCK, 0, 1);
  SetLock(fd_, fl);
  return ok;
}

bool HoldWholeFile(int fd) {
  // Length 0 from offset 0 covers the whole file and any growth. The hold lasts while that open
  // file does.
  struct flock fl = Range(F_WRLCK, 0, 0);
  return SetLock(fd, fl) == 0;
}

bool FileHeldByAnyone(const std::string& fileName) {
  const std::string osName = PfOsPath(fileName);
  int fd;
  do {
    // A fresh open file, so holds of this process's other descriptors count too.
    fd = ::open(osName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  // A missing file is free. Any other open failure, such as no permission, is reported as held.
  if (fd < 0) return errno != ENOENT;
  // A shared test conflicts with any exclusive hold, which is what a writer takes.
  struct flock fl = Range(F_RDLCK, 0, 0);
  const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
  ::close(fd);
  return held;
}
