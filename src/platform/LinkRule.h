#pragma once
// Symbolic links in folders that other accounts may write. A data folder that every account
// of a machine shares is writable by all of them, so any of them can put a link there under
// the name of a file the program appends to or replaces: followed, the next account's
// history line or save would land in a file of that account (or of root) outside the folder.
//
// The rule, which Linux applies in sticky folders, here for every such folder: a link that
// lies in a folder whose group or other write bit is set is followed only when it belongs to
// the running account (effective) or to that folder's owner. Any other link is neither
// followed nor replaced: the operation fails with ELOOP, whether the link is the last
// component of the path or one on the way to it. Links in folders that only their owner can
// write are followed as always. With an access list the folder's group bits are the list's
// mask, the most any named account or group may have there, so a list that lets another
// account write shows in them too.
//
// A walk goes component by component from an open folder (openat with O_NOFOLLOW), and a
// link is judged and read through a descriptor of the link itself: nothing can be swapped
// between the look and the use. Paths are program texts (1252) as in PlatformFiles.h; a
// component that exists only in its legacy spelling is found as there.
//
// PlatformFiles.h, PlatformFileAccess.h and FileLock.h go through here for every file they
// open, create, append to, replace, rename, link, remove or change, so no caller can forget
// the rule.

#include <string>

// The folder that holds a path's last component, reached under the rule, and that
// component's name there in the system's bytes (its UTF-8 form, or its legacy form when only
// that exists). The last component itself is not followed: the *at calls on it act on the
// entry, a link included.
class TPfParent {
 public:
  TPfParent() = default;
  ~TPfParent();
  TPfParent(const TPfParent&) = delete;
  TPfParent& operator=(const TPfParent&) = delete;

  // 0 or an errno value (ELOOP: a link on the way was refused).
  int Open(const std::string& path);
  // A descriptor of the folder for the *at calls (opened with O_PATH); -1 before Open.
  int Folder() const { return fd_; }
  const std::string& Name() const { return name_; }
  // ELOOP when the entry is a link the rule does not follow: a rename over it would replace
  // it. 0 otherwise.
  int RefusedLink() const;

 private:
  int fd_ = -1;
  std::string name_;
};

// Opens what the path names as open(2) with `flags` would (O_CLOEXEC is added), following
// links on the way and a link as the last component only under the rule. O_CREAT creates a
// missing file with `mode` (the umask applies); O_CREAT with O_EXCL follows no link at the
// end at all. 0 with `fd` set, or an errno value with `fd` -1.
int PfOpenUnderLinkRule(const std::string& path, int flags, unsigned mode, int& fd);

// The path with every link in it followed under the rule: where a write through the path
// lands. The last component need not exist. A relative path stays relative. 0 or an errno
// value (ELOOP: a link was refused).
int PfResolveUnderLinkRule(const std::string& path, std::string& resolved);

// Whether a link owned by `linkOwner` in a folder with `folderMode` (permission bits) and
// `folderOwner` may be followed by the running account.
bool PfLinkMayBeFollowed(unsigned folderMode, unsigned folderOwner, unsigned linkOwner);
