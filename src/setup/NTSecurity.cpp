/*
 * Shares or unshares a folder through POSIX access lists via libacl. A default list on a folder is
 * copied into every file and folder created inside it, which is how sharing reaches content made
 * later. The two text readers let callers check the result in the abbreviated comma-separated
 * form.
 */
#include "setup/NTSecurity.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/OsText.h"

namespace {

// A minimal list with no named entries and no mask, equal to mode 0777 plus inheritance.
constexpr const char* kEveryoneFullAccess = "u::rwx,g::rwx,o::rwx";

std::string AccessListText(acl_t acl) {
  std::string text;
  // An empty string also stands for a list that could not be turned into text.
  if (char* t = acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE)) {
    text = t;
    acl_free(t);
  }
  return text;
}

}  // namespace

bool GrantUsersFullAccess(const std::string& folder) {
  const std::string path = AnsiToOs(folder);
  // Explicitly, not through the umask: mkdir's mode is cut by it.
  if (::chmod(path.c_str(), 0777) != 0) return false;
  acl_t acl = acl_from_text(kEveryoneFullAccess);
  if (!acl) return false;
  // On a file system without access lists this fails after chmod has already set 0777.
  const bool ok = acl_set_file(path.c_str(), ACL_TYPE_DEFAULT, acl) == 0;
  acl_free(acl);
  return ok;
}

bool WithdrawUsersAccess(const std::string& folder, unsigned mode) {
  const std::string path = AnsiToOs(folder);
  // A file system without access lists has none to remove.
  if (acl_delete_def_file(path.c_str()) != 0 && errno != ENOTSUP) return false;
  if (!ExtendedAccessListText(folder).empty()) {
    // The access list is replaced only when it holds more than the mode bits; the chmod below then
    // sets `mode` in every case.
    acl_t plain = acl_from_mode(static_cast<mode_t>(mode));
    if (!plain) return false;
    const bool ok = acl_set_file(path.c_str(), ACL_TYPE_ACCESS, plain) == 0;
    acl_free(plain);
    if (!ok) return false;
  }
  return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

std::string DefaultAccessListText(const std::string& folder) {
  acl_t acl = acl_get_file(AnsiToOs(folder).c_str(), ACL_TYPE_DEFAULT);
  if (!acl) return "";
  const std::string text = AccessListText(acl);
  acl_free(acl);
  return text;
}

std::string ExtendedAccessListText(const std::string& path) {
  acl_t acl = acl_get_file(AnsiToOs(path).c_str(), ACL_TYPE_ACCESS);
  if (!acl) return "";
  // An access list that says no more than the mode bits is none.
  const std::string text = acl_equiv_mode(acl, nullptr) == 0 ? std::string() : AccessListText(acl);
  acl_free(acl);
  return text;
}
