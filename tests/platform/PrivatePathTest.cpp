// The way to the private directory, set up in a temporary directory: which
// directories above it let someone else put their own in its place.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/PrivatePath.h"
#include "support/StatusAssertions.h"
#include "support/TempDir.h"

namespace kv::platform {
namespace {

enum class Owner { User, Other, Root };

// A directory (or, with linkTo, a symbolic link) under the test's directory.
struct Entry {
  const char* path;
  Owner owner;
  mode_t mode;
  // The link's target: used as it is when it starts with "..", else a path
  // under the test's directory.
  const char* linkTo = nullptr;
};

struct WayCase {
  const char* what;
  std::vector<Entry> entries;
  const char* checked;  // the private directory, under the test's directory
  const char* refusal;  // a part of the reason; nullptr when the way is safe
};

// As root, the user the way is checked for and another user are uids with
// no process; otherwise the user is whoever runs the test.
constexpr uid_t kUserAsRoot = 4242;
constexpr uid_t kOther = 4343;

class PrivatePath : public testing::Test {
 protected:
  uid_t User() const { return geteuid() == 0 ? kUserAsRoot : geteuid(); }

  // Makes entry under dir (a directory under the test's); false with *why
  // when this user cannot.
  bool Make(const std::string& dir, const Entry& entry, std::string* why) const {
    if (geteuid() != 0 && entry.owner != Owner::User) {
      *why = "needs root to give a directory to root or to another user";
      return false;
    }
    const std::string path = base_.File(dir + "/" + entry.path);
    if (entry.linkTo != nullptr) {
      const std::string target = std::string(entry.linkTo).starts_with("..")
                                     ? entry.linkTo
                                     : base_.File(dir + "/" + entry.linkTo);
      return symlink(target.c_str(), path.c_str()) == 0 || Failed("symlink", path, why);
    }
    const uid_t owner = entry.owner == Owner::User    ? User()
                        : entry.owner == Owner::Other ? kOther
                                                      : 0;
    return (mkdir(path.c_str(), 0700) == 0 || Failed("mkdir", path, why)) &&
           (owner == geteuid() || chown(path.c_str(), owner, owner) == 0 ||
            Failed("chown", path, why)) &&
           (chmod(path.c_str(), entry.mode) == 0 || Failed("chmod", path, why));
  }

  static bool Failed(const std::string& call, const std::string& path, std::string* why) {
    *why = call + " " + path + ": " + std::strerror(errno);
    return false;
  }

  test::TempDir base_{"kv private way"};
};

TEST_F(PrivatePath, EveryDirectoryAboveMustBeClosedToOthersOrStickyWithAnEntryOfTheUser) {
  // The cases start from the test's own directory. Under /tmp (sticky, root's)
  // it is safe; a TMPDIR elsewhere may not be.
  const Status start = CheckWayToPrivateDirectory(base_.File("kelvaro"), User());
  if (!start && std::getenv("TMPDIR") != nullptr) {
    GTEST_SKIP() << "TMPDIR is no safe place to start from: " << start.text();
  }
  ASSERT_TRUE(test::Succeeded(start)) << "a directory in /tmp";
  const WayCase cases[] = {
      {"a way of the user's own",
       {{"home", Owner::User, 0755}, {"home/.cache", Owner::User, 0700}},
       "home/.cache/kelvaro",
       nullptr},
      {"directories of root above the user's",
       {{"usr", Owner::Root, 0755}},
       "usr/kelvaro",
       nullptr},
      {"a part of the way not made yet",
       {{"home", Owner::User, 0755}},
       "home/new/cache/kelvaro",
       nullptr},
      {"a part of the way not made yet, in a directory everyone may write",
       {{"open", Owner::User, 0777}},
       "open/new/kelvaro",
       "other users may write to"},
      {"a part of the way not made yet, in a sticky shared directory",
       {{"shared", Owner::Root, 01777}},
       "shared/new/kelvaro",
       nullptr},
      {"another user's directory above (XDG_CACHE_HOME=/tmp/x, x theirs)",
       {{"x", Owner::Other, 0755}},
       "x/kelvaro",
       "belongs to another user (uid 4343)"},
      {"a directory above that everyone may write",
       {{"open", Owner::User, 0777}, {"open/cache", Owner::User, 0700}},
       "open/cache/kelvaro",
       "other users may write to"},
      {"a directory above that its group may write",
       {{"group", Owner::Root, 0775}, {"group/cache", Owner::User, 0700}},
       "group/cache/kelvaro",
       "other users may write to"},
      {"an open directory further up",
       {{"open", Owner::User, 0777},
        {"open/a", Owner::User, 0755},
        {"open/a/b", Owner::User, 0700}},
       "open/a/b/kelvaro",
       "other users may write to"},
      {"the private directory itself in a directory everyone may write",
       {{"open", Owner::User, 0777}, {"open/kelvaro", Owner::User, 0700}},
       "open/kelvaro",
       "other users may write to"},
      {"a sticky shared directory holding the user's directory (like /tmp)",
       {{"shared", Owner::Root, 01777}, {"shared/mine", Owner::User, 0700}},
       "shared/mine/kelvaro",
       nullptr},
      {"a sticky shared directory holding a directory of root's",
       {{"shared", Owner::Root, 01777}, {"shared/r", Owner::Root, 0755}},
       "shared/r/kelvaro",
       nullptr},
      {"a sticky shared directory holding another user's directory",
       {{"shared", Owner::Root, 01777}, {"shared/x", Owner::Other, 0777}},
       "shared/x/kelvaro",
       "in the shared directory"},
      {"a link to a directory of the user's",
       {{"home", Owner::User, 0755}, {"cache", Owner::User, 0777, "home"}},
       "cache/kelvaro",
       nullptr},
      {"a link (relative, through ..) into a directory everyone may write",
       {{"open", Owner::User, 0777},
        {"open/c", Owner::User, 0700},
        {"home", Owner::User, 0755},
        {"home/cache", Owner::User, 0777, "../open/c"}},
       "home/cache/kelvaro",
       "other users may write to"},
      {"a link to a safe place, in a directory everyone may write",
       {{"home", Owner::User, 0755},
        {"open", Owner::User, 0777},
        {"open/cache", Owner::User, 0777, "home"}},
       "open/cache/kelvaro",
       "other users may write to"},
      {"a link to another user's directory",
       {{"x", Owner::Other, 0755},
        {"home", Owner::User, 0755},
        {"home/cache", Owner::User, 0777, "x"}},
       "home/cache/kelvaro",
       "belongs to another user"},
  };
  std::string skipped;
  int index = 0;
  for (const WayCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case in a directory of its own.
    const std::string dir = "case" + std::to_string(++index);
    std::string why;
    ASSERT_TRUE(Make(".", {dir.c_str(), Owner::User, 0755}, &why)) << why;
    bool made = true;
    for (const Entry& entry : c.entries) made = made && Make(dir, entry, &why);
    if (!made) {
      skipped += std::string("\n  ") + c.what + ": " + why;
      continue;
    }
    const Status way = CheckWayToPrivateDirectory(base_.File(dir + "/" + c.checked), User());
    if (c.refusal == nullptr) {
      EXPECT_TRUE(test::Succeeded(way));
    } else {
      ASSERT_FALSE(way) << "an unsafe way was taken for safe";
      EXPECT_NE(way.text().find(c.refusal), std::string::npos) << way.text();
      EXPECT_NE(way.text().find(c.checked), std::string::npos)
          << "the reason names the private directory: " << way.text();
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "not checked:" << skipped;
}

}  // namespace
}  // namespace kv::platform
