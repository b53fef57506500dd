/*
 * Checks which folder PfRunFolder picks for the processes to meet in. It takes XDG_RUNTIME_DIR
 * only when that variable names an absolute, real folder owned by this account and closed to
 * others. Otherwise it falls back to a per-account folder under TMPDIR, made with mode 0700, or
 * gives "" when that folder is unfit. The cases run in order and share that fallback folder, so
 * later cases change the folder earlier ones made.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/PlatformFiles.h"
#include "support/TestSupport.h"

namespace {

constexpr unsigned kOtherAccount = 47131;

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  // lstat reports a link's own mode, not its target's. The mask keeps the permission and special
  // bits. A missing path gives 0.
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Where the program's processes find one another: never a folder another account may write
// in, and never one another account made first.
TEST(RunFolder, OnlyAFolderOfTheAccountsAlone) {
  const bool root = geteuid() == 0;
  TTempDir runtime, temp, elsewhere;
  // Mode 01777 makes the temporary folder world-writable and sticky, the way a shared temporary
  // folder is set up.
  ASSERT_EQ(chmod(temp.Dir().c_str(), 01777), 0);
  const std::string own = temp.Dir() + "Tessaro-" + std::to_string(geteuid()) + "/";
  const std::string link = elsewhere.Dir() + "runtime";
  std::filesystem::create_directory_symlink(runtime.Path(), link);
  TEnvScope tmp("TMPDIR", temp.Path().c_str());
  TEnvScope instance("TESSARO_INSTANCE_DIR", nullptr);

  struct Case {
    const char* name;
    bool needsRoot;
    std::function<void()> arrange;
    const char* runtimeVariable;  // nullptr: not set
    std::string expected;
  };
  const std::string shared = elsewhere.Dir();
  const Case cases[] = {
      {"the runtime folder, the account's alone", false,
       [&] { chmod(runtime.Dir().c_str(), 0700); }, runtime.Path().c_str(), runtime.Dir()},
      {"a runtime folder others may write in", false, [&] { chmod(runtime.Dir().c_str(), 0777); },
       runtime.Path().c_str(), own},
      {"the runtime folder of the account that logged in first (su)", true,
       [&] {
         chmod(runtime.Dir().c_str(), 0700);
         chown(runtime.Dir().c_str(), kOtherAccount, kOtherAccount);
       },
       runtime.Path().c_str(), own},
      {"a link to a runtime folder", false,
       [&] {
         chmod(runtime.Dir().c_str(), 0700);
         chown(runtime.Dir().c_str(), geteuid(), getegid());
       },
       link.c_str(), own},
      {"a relative runtime folder", false, [] {}, "run/user", own},
      {"no runtime folder", false, [] {}, nullptr, own},
      {"the private folder opened to everybody", false, [&] { chmod(own.c_str(), 0777); }, nullptr,
       ""},
      {"the private folder's name made first by another account", true,
       [&] {
         // The mode is set back to 0700, so the owner is the only thing wrong with the folder.
         chmod(own.c_str(), 0700);
         chown(own.c_str(), kOtherAccount, kOtherAccount);
       },
       nullptr, ""},
  };
  // Cases that need root are skipped without it. Their arrange steps then never run, so a later
  // case must not depend on them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !root) continue;
    c.arrange();
    TEnvScope variable("XDG_RUNTIME_DIR", c.runtimeVariable);
    EXPECT_EQ(PfRunFolder(), c.expected);
    if (c.expected == own) {
      EXPECT_EQ(ModeOf(own), 0700u) << "made for this account alone";
    }
  }

  // A link in the private folder's place (another account put it there) is no folder of ours.
  std::filesystem::remove_all(own);
  // The trailing slash is dropped, so the link takes the exact name of the private folder.
  std::filesystem::create_directory_symlink(runtime.Path(), own.substr(0, own.size() - 1));
  TEnvScope noRuntime("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ(PfRunFolder(), "");

  // Tests point every process at a folder of their own, shared or not.
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  TEnvScope tests("TESSARO_INSTANCE_DIR", elsewhere.Path().c_str());
  // With the instance variable set, its folder is used even though others may write in it.
  EXPECT_EQ(PfRunFolder(), shared);
}

}  // namespace
