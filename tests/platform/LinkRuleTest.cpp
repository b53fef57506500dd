#include "platform/LinkRule.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/FileLock.h"
#include "platform/PlatformFileAccess.h"
#include "platform/PlatformFiles.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kOther = 47131;  // an account that plants links
constexpr unsigned kOwner = 47132;  // an account with a folder of its own

bool Root() { return geteuid() == 0; }

// A link that belongs to `owner` (only root can give it to another account).
::testing::AssertionResult Plant(const std::string& target, const std::string& link,
                                 unsigned owner) {
  if (symlink(target.c_str(), link.c_str()) != 0)
    return ::testing::AssertionFailure() << "symlink " << link << ": " << std::strerror(errno);
  if (owner != geteuid() && lchown(link.c_str(), owner, owner) != 0)
    return ::testing::AssertionFailure() << "lchown " << link << ": " << std::strerror(errno);
  return ::testing::AssertionSuccess();
}

// An access list that lets `account` write in the folder besides its owner, in the form the
// system keeps it (version 2; entries of tag, permissions and id, sorted by tag).
bool GrantWriteByAccessList(const std::string& folder, unsigned account) {
  std::string acl;
  auto put = [&acl](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) acl += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  auto entry = [&put](unsigned tag, unsigned perms, std::uint32_t id) {
    put(tag, 2);
    put(perms, 2);
    put(id, 4);
  };
  put(2, 4);
  entry(0x01, 7, 0xFFFFFFFF);  // owner
  entry(0x02, 7, account);     // the named account
  entry(0x04, 5, 0xFFFFFFFF);  // owning group
  entry(0x10, 7, 0xFFFFFFFF);  // mask
  entry(0x20, 5, 0xFFFFFFFF);  // others
  return setxattr(folder.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
}

// Where a link stands and whose it is.
struct TPlace {
  const char* name;
  unsigned folderMode;
  bool folderOfOwner;  // the folder belongs to kOwner, else to this account
  bool accessList;     // an access list lets kOwner write in the folder
  unsigned linkOwner;  // 0: this account
  bool onTheWay;       // the link leads to the folder, not to the file
  bool followed;
};

const TPlace kForeignLinkOnTheWay = {
    "another account's link on the way", 0777, false, false, kOther, true, false};

const TPlace kPlaces[] = {
    {"own link in a shared folder", 0777, false, false, 0, false, true},
    {"the folder owner's link in a shared folder", 0777, true, false, kOwner, false, true},
    {"another account's link in a shared folder", 0777, false, false, kOther, false, false},
    {"another account's link in a sticky folder", 01777, false, false, kOther, false, false},
    {"another account's link in a group-writable folder", 0775, false, false, kOther, false, false},
    {"another account's link in a folder an access list opens", 0755, false, true, kOther, false,
     false},
    {"another account's link in a folder only its owner writes", 0755, false, false, kOther, false,
     true},
    kForeignLinkOnTheWay,
    {"the folder owner's link on the way", 0777, true, false, kOwner, true, true},
    {"own link on the way", 0777, false, false, 0, true, true},
};

// One folder with a link of the place's kind, and a file outside it the link leads to.
struct TLinkSetup {
  TTempDir dir;
  std::string folder = dir.Dir() + "shared/";
  std::string outside = dir.Dir() + "outside/";
  std::string victim = outside + "victim.txt";
  std::string path;  // the path written through the link
  bool made = false;

  explicit TLinkSetup(const TPlace& place) {
    fs::create_directories(folder);
    fs::create_directories(outside);
    WriteAllBytes(victim, "victim");
    const unsigned me = geteuid();
    const unsigned linkOwner = place.linkOwner == 0 ? me : place.linkOwner;
    if (place.folderOfOwner && chown(folder.c_str(), kOwner, kOwner) != 0) return;
    if (chmod(folder.c_str(), place.folderMode) != 0) return;
    if (place.accessList && !GrantWriteByAccessList(folder, kOwner)) return;
    if (place.onTheWay) {
      if (!Plant(outside, folder + "sub", linkOwner)) return;
      path = folder + "sub/victim.txt";
    } else {
      if (!Plant(victim, folder + "Log2026.alg", linkOwner)) return;
      path = folder + "Log2026.alg";
    }
    made = true;
  }
};

// The ways the program writes a file it keeps: each puts "new" at the file's start or end.
struct TWay {
  const char* name;
  std::function<int(const std::string&)> write;
};

int WriteThrough(int e, int fd, bool append) {
  if (e != 0) return e;
  e = append ? PfWriteAll(fd, "new", 3) : PfWriteAt(fd, 0, "new", 3);
  PfClose(fd);
  return e;
}

const TWay kWays[] = {
    {"append",
     [](const std::string& path) {
       int fd = -1;
       const int e = PfOpenAppend(path, fd);
       return WriteThrough(e, fd, true);
     }},
    {"read-write open",
     [](const std::string& path) {
       int fd = -1;
       const int e = PfOpenReadWrite(path, false, fd);
       return WriteThrough(e, fd, false);
     }},
    {"read-write open that may create",
     [](const std::string& path) {
       int fd = -1;
       const int e = PfOpenReadWrite(path, true, fd);
       return WriteThrough(e, fd, false);
     }},
    {"shared lock file",
     [](const std::string& path) {
       bool created = false;
       const int fd = OpenSharedFile(path, created);
       return WriteThrough(fd < 0 ? errno : 0, fd, false);
     }},
    {"read, to be written back",
     [](const std::string& path) {
       int fd = -1;
       const int e = PfOpenRead(path, fd);
       PfClose(fd);
       // Reading changes nothing: the file is changed here as its writer would.
       return e != 0 ? e : (WriteAllBytes(path, "new"), 0);
     }},
};

bool Skipped(const TPlace& place) {
  return !Root() && (place.linkOwner != 0 || place.folderOfOwner);
}

}  // namespace

// A link is followed only when it is the running account's or the folder's owner's, or lies
// in a folder nobody else may write; any other is neither followed nor written through, and
// the operation says ELOOP.
TEST(LinkRule, AppendOpenAndLockFileFollowOnlyTheLinksTheRuleAllows) {
  if (!Root()) std::fprintf(stderr, "not root: links of other accounts are not made\n");
  for (const TPlace& place : kPlaces) {
    if (Skipped(place)) continue;
    for (const TWay& way : kWays) {
      SCOPED_TRACE(std::string(place.name) + ", " + way.name);
      TLinkSetup setup(place);
      if (place.accessList && !setup.made) {
        std::fprintf(stderr, "no access lists on this file system: %s not tried\n", place.name);
        break;
      }
      ASSERT_TRUE(setup.made);
      const auto before = FolderSnapshot(setup.dir.Dir());
      const int e = way.write(setup.path);
      if (place.followed) {
        EXPECT_EQ(e, 0);
        EXPECT_NE(ReadAllBytes(setup.victim), "victim");
      } else {
        EXPECT_EQ(e, ELOOP);
        EXPECT_EQ(FolderSnapshot(setup.dir.Dir()), before);
      }
    }
  }
}

// A rename puts the file in the link's place when the rule allows the link, and leaves a
// link the rule refuses where it is.
TEST(LinkRule, ARenameNeverReplacesALinkTheRuleRefuses) {
  for (const TPlace& place : kPlaces) {
    if (Skipped(place) || place.onTheWay) continue;
    SCOPED_TRACE(place.name);
    TLinkSetup setup(place);
    if (place.accessList && !setup.made) continue;
    ASSERT_TRUE(setup.made);
    const std::string temp = setup.folder + "~new.tmp";
    WriteAllBytes(temp, "new");
    const int e = PfRename(temp, setup.path);
    EXPECT_EQ(ReadAllBytes(setup.victim), "victim");
    if (place.followed) {
      EXPECT_EQ(e, 0);
      EXPECT_FALSE(fs::is_symlink(setup.path));
      EXPECT_EQ(ReadAllBytes(setup.path), "new");
    } else {
      EXPECT_EQ(e, ELOOP);
      EXPECT_TRUE(fs::is_symlink(setup.path));
      EXPECT_EQ(ReadAllBytes(temp), "new");
    }
  }
}

// Whatever the program changes below a folder reached through a link the rule refuses, it
// changes nothing there: every operation fails with ELOOP.
TEST(LinkRule, NothingChangesBelowALinkOnTheWayTheRuleRefuses) {
  if (!Root()) GTEST_SKIP() << "not root: a link of another account needs root to make";
  struct TChange {
    const char* name;
    std::function<int(const std::string& via)> run;  // `via`: the linked folder, with "/"
  };
  const TChange changes[] = {
      {"new file",
       [](const std::string& via) {
         int fd = -1;
         const int e = PfCreateNew(via + "new.txt", 0666, fd);
         PfClose(fd);
         return e;
       }},
      {"unique file",
       [](const std::string& via) {
         std::string name;
         int fd = -1;
         const int e = PfCreateUnique(via, "~", ".tmp", name, fd);
         PfClose(fd);
         return e;
       }},
      {"new folder", [](const std::string& via) { return PfMakeFolder(via + "new", 0777); }},
      {"new folders", [](const std::string& via) { return PfMakeFolders(via + "a/b/"); }},
      {"removal", [](const std::string& via) { return PfUnlink(via + "victim.txt"); }},
      {"folder removal", [](const std::string& via) { return PfRemoveFolder(via + "empty"); }},
      {"tree removal", [](const std::string& via) { return PfRemoveTree(via + "tree"); }},
      {"mode", [](const std::string& via) { return PfChmod(via + "victim.txt", 0600); }},
      {"owner", [](const std::string& via) { return PfChown(via + "victim.txt", kOther, kOther); }},
      {"rename away",
       [](const std::string& via) { return PfRename(via + "victim.txt", via + "../moved.txt"); }},
      {"rename in",
       [](const std::string& via) { return PfRename(via + "../shared.txt", via + "victim.txt"); }},
      {"hard link",
       [](const std::string& via) { return PfLink(via + "victim.txt", via + "../hard.txt"); }},
      {"lock file",
       [](const std::string& via) {
         TFileLock lock;
         return lock.TryLock(via + "Data.wpf") == TFileLockResult::Failed ? lock.LastError() : 0;
       }},
      {"folder sync", [](const std::string& via) { return PfFsyncFolder(via); }},
  };
  for (const TChange& change : changes) {
    SCOPED_TRACE(change.name);
    TLinkSetup setup(kForeignLinkOnTheWay);
    ASSERT_TRUE(setup.made);
    fs::create_directories(setup.outside + "empty");
    fs::create_directories(setup.outside + "tree/deep");
    WriteAllBytes(setup.outside + "tree/deep/f.txt", "f");
    WriteAllBytes(setup.folder + "shared.txt", "s");
    const auto before = FolderSnapshot(setup.dir.Dir());
    EXPECT_EQ(change.run(setup.folder + "sub/"), ELOOP);
    EXPECT_EQ(FolderSnapshot(setup.dir.Dir()), before);
  }
}

TEST(LinkRule, ResolvesLinksAndDotsAsTheSystemDoes) {
  TTempDir dir;
  fs::create_directories(dir.File("a/b"));
  fs::create_directories(dir.File("c"));
  ASSERT_TRUE(Plant("a/b", dir.File("rel"), geteuid()));
  ASSERT_TRUE(Plant(dir.File("c"), dir.File("abs"), geteuid()));
  ASSERT_TRUE(Plant("../c/f.txt", dir.File("a/up"), geteuid()));
  ASSERT_TRUE(Plant("loop2", dir.File("loop1"), geteuid()));
  ASSERT_TRUE(Plant("loop1", dir.File("loop2"), geteuid()));
  struct Case {
    std::string path;
    int error;
    std::string resolved;
  };
  const std::string root = dir.Path().string();
  const Case cases[] = {
      {root + "/a/b/../b/./x.txt", 0, root + "/a/b/x.txt"},
      {root + "/rel/x.txt", 0, root + "/a/b/x.txt"},
      {root + "/rel/../../c/", 0, root + "/c"},
      {root + "/abs/new.txt", 0, root + "/c/new.txt"},
      {root + "/a/up", 0, root + "/c/f.txt"},
      {root + "/loop1", ELOOP, ""},
      {root + "/nowhere/x.txt", ENOENT, ""},
      {"/", 0, "/"},
  };
  for (const Case& c : cases) {
    std::string resolved;
    EXPECT_EQ(PfResolveUnderLinkRule(c.path, resolved), c.error) << c.path;
    EXPECT_EQ(resolved, c.resolved) << c.path;
  }
  std::string resolved;
  const std::string cwd = fs::current_path().string();
  fs::current_path(dir.Path());
  EXPECT_EQ(PfResolveUnderLinkRule("rel/../../c/x", resolved), 0);
  fs::current_path(cwd);
  EXPECT_EQ(resolved, "c/x");
}

TEST(LinkRule, TheRuleItself) {
  const unsigned me = geteuid();
  const unsigned other = me + 1, owner = me + 2;
  struct Case {
    unsigned mode, folderOwner, linkOwner;
    bool followed;
  };
  const Case cases[] = {
      {0755, owner, other, true},   {0700, owner, other, true},  {0777, owner, other, false},
      {0770, owner, other, false},  {0720, owner, other, false}, {0702, owner, other, false},
      {01777, owner, other, false}, {0777, owner, me, true},     {0777, owner, owner, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PfLinkMayBeFollowed(c.mode, c.folderOwner, c.linkOwner), c.followed)
        << std::oct << c.mode << std::dec << " " << c.linkOwner;
}
