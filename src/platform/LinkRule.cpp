#include "platform/LinkRule.h"

#include <cerrno>
#include <deque>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/OsText.h"

namespace {

// As many links as the system follows in one path.
constexpr int kMaxLinks = 40;

int Err() { return errno != 0 ? errno : EIO; }

// Owns one descriptor.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() { Reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// One component still to walk: the system's bytes, and for a component of a program path
// that is not plain ASCII, its legacy bytes to try when the first are not there.
struct TPart {
  std::string os;
  std::string legacy;
};

bool IsAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// The components of a path; empty ones and "." are nothing to walk.
template <class TMake>
std::vector<TPart> Split(const std::string& path, TMake make) {
  std::vector<TPart> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(pos, slash - pos);
    if (!part.empty() && part != ".") parts.push_back(make(std::move(part)));
    pos = slash + 1;
  }
  return parts;
}

struct TWalk {
  TFd folder;                      // the folder reached so far (O_PATH)
  std::deque<TPart> rest;          // the components still to go
  std::vector<std::string> trail;  // the folders passed from the start, link-free
  bool absolute = false;
  int links = 0;
};

int OpenStart(TWalk& w, bool absolute) {
  w.absolute = absolute;
  w.trail.clear();
  const int fd = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Err();
  w.folder.Reset(fd);
  return 0;
}

int Begin(TWalk& w, const std::string& path) {
  if (path.empty()) return ENOENT;
  for (TPart& p : Split(path, [](std::string part) {
         TPart p;
         p.os = AnsiToOs(part);
         if (!IsAscii(part) && p.os != part) p.legacy = std::move(part);
         return p;
       }))
    w.rest.push_back(std::move(p));
  return OpenStart(w, path[0] == '/');
}

bool IsLinkAt(int folder, const std::string& name) {
  struct stat st {};
  return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Follows the link `name` of the folder reached, when the rule lets it: its target's
// components go in front of those still to go. ENOTDIR when it is no link (any more).
int Follow(TWalk& w, const std::string& name) {
  if (++w.links > kMaxLinks) return ELOOP;
  // The link itself, so that the owner judged is the owner of the target read.
  TFd link(::openat(w.folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (link.Get() < 0) return Err();
  struct stat linkInfo {
  }, folderInfo{};
  if (::fstat(link.Get(), &linkInfo) != 0 || ::fstat(w.folder.Get(), &folderInfo) != 0)
    return Err();
  if (!S_ISLNK(linkInfo.st_mode)) return ENOTDIR;
  if (!PfLinkMayBeFollowed(folderInfo.st_mode & 07777, folderInfo.st_uid, linkInfo.st_uid))
    return ELOOP;
  std::string target(static_cast<std::size_t>(linkInfo.st_size > 0 ? linkInfo.st_size : 0) + 256,
                     '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(link.Get(), "", target.data(), target.size());
    if (n < 0) return Err();
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      break;
    }
    target.resize(target.size() * 2);  // grew since it was looked at
  }
  if (target.empty()) return ENOENT;
  if (target[0] == '/') {
    if (int e = OpenStart(w, true)) return e;
  }
  std::vector<TPart> parts = Split(target, [](std::string part) { return TPart{part, {}}; });
  w.rest.insert(w.rest.begin(), parts.begin(), parts.end());
  return 0;
}

// Steps from the folder reached into the next component, which is a folder or a link.
int Enter(TWalk& w, const TPart& part) {
  if (part.os == "..") {
    const int fd = ::openat(w.folder.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Err();
    w.folder.Reset(fd);
    if (!w.trail.empty() && w.trail.back() != "..")
      w.trail.pop_back();
    else if (!w.absolute)
      w.trail.push_back("..");
    return 0;
  }
  int e = ENOENT;
  for (const std::string* name : {&part.os, &part.legacy}) {
    if (name->empty()) continue;
    const int fd =
        ::openat(w.folder.Get(), name->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      w.folder.Reset(fd);
      w.trail.push_back(*name);
      return 0;
    }
    e = Err();
    if (e == ENOENT) continue;
    if ((e == ENOTDIR || e == ELOOP) && IsLinkAt(w.folder.Get(), *name)) return Follow(w, *name);
    return e;
  }
  return e;
}

// Walks every component but the last one, which it takes out of the walk.
int WalkToLast(TWalk& w, TPart& last) {
  while (w.rest.size() > 1) {
    TPart part = std::move(w.rest.front());
    w.rest.pop_front();
    if (int e = Enter(w, part)) return e;
  }
  if (w.rest.empty()) {
    last = TPart{".", {}};  // the path names the start folder itself
    return 0;
  }
  last = std::move(w.rest.front());
  w.rest.pop_front();
  if (last.os == "..") {
    if (int e = Enter(w, last)) return e;
    last = TPart{".", {}};
  }
  return 0;
}

// The spelling of the last component that exists, the UTF-8 one when neither does.
std::string PickName(int folder, const TPart& part) {
  if (part.legacy.empty()) return part.os;
  struct stat st {};
  if (::fstatat(folder, part.os.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return part.os;
  if (::fstatat(folder, part.legacy.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return part.legacy;
  return part.os;
}

}  // namespace

bool PfLinkMayBeFollowed(unsigned folderMode, unsigned folderOwner, unsigned linkOwner) {
  if ((folderMode & (S_IWGRP | S_IWOTH)) == 0) return true;
  return linkOwner == static_cast<unsigned>(::geteuid()) || linkOwner == folderOwner;
}

TPfParent::~TPfParent() {
  if (fd_ >= 0) ::close(fd_);
}

int TPfParent::Open(const std::string& path) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  name_.clear();
  TWalk w;
  if (int e = Begin(w, path)) return e;
  TPart last;
  if (int e = WalkToLast(w, last)) return e;
  name_ = PickName(w.folder.Get(), last);
  fd_ = w.folder.Release();
  return 0;
}

int TPfParent::RefusedLink() const {
  struct stat link {
  }, folder{};
  if (fd_ < 0 || ::fstatat(fd_, name_.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(link.st_mode) || ::fstat(fd_, &folder) != 0)
    return 0;
  return PfLinkMayBeFollowed(folder.st_mode & 07777, folder.st_uid, link.st_uid) ? 0 : ELOOP;
}

int PfOpenUnderLinkRule(const std::string& path, int flags, unsigned mode, int& fd) {
  fd = -1;
  TWalk w;
  if (int e = Begin(w, path)) return e;
  const bool exclusive = (flags & O_CREAT) && (flags & O_EXCL);
  for (;;) {
    TPart last;
    if (int e = WalkToLast(w, last)) return e;
    const std::string name = PickName(w.folder.Get(), last);
    int opened;
    do {
      opened = ::openat(w.folder.Get(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(mode));
    } while (opened < 0 && errno == EINTR);
    if (opened >= 0) {
      // O_PATH with O_NOFOLLOW opens a link itself rather than failing on it.
      struct stat st {};
      if (!(flags & O_PATH) || (::fstat(opened, &st) == 0 && !S_ISLNK(st.st_mode))) {
        fd = opened;
        return 0;
      }
      ::close(opened);
      if (int f = Follow(w, name)) return f;
      continue;
    }
    const int e = Err();
    // A link at the end fails with ELOOP (ENOTDIR with O_DIRECTORY); with O_CREAT in a
    // sticky folder the system may refuse another account's link with EACCES first.
    if (exclusive || (e != ELOOP && e != ENOTDIR && e != EACCES) || !IsLinkAt(w.folder.Get(), name))
      return e;
    if (int f = Follow(w, name)) return f;
  }
}

int PfResolveUnderLinkRule(const std::string& path, std::string& resolved) {
  resolved.clear();
  TWalk w;
  if (int e = Begin(w, path)) return e;
  for (;;) {
    TPart last;
    if (int e = WalkToLast(w, last)) return e;
    const std::string name = PickName(w.folder.Get(), last);
    if (IsLinkAt(w.folder.Get(), name)) {
      if (int e = Follow(w, name)) return e;
      continue;
    }
    std::string os = w.absolute ? "/" : "";
    for (const std::string& folder : w.trail) os += folder + "/";
    if (name != ".")
      os += name;
    else if (os.empty())
      os = ".";
    else if (os.size() > 1)
      os.pop_back();
    resolved = OsToAnsi(os);
    return 0;
  }
}
