#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>

#include "platform/EchoService.h"
#include "platform/Environment.h"
#include "platform/ProgramLauncher.h"
#include "support/ScopedVariable.h"
#include "support/StatusAssertions.h"
#include "support/TempDir.h"

namespace kv::platform {
namespace {

using test::ScopedVariable;

TEST(Environment, TempWhenSetElseAPrivateDirectoryOfTheUsers) {
  test::TempDir home("kv home");
  ScopedVariable homeVariable("HOME", home.path().c_str());
  ScopedVariable cache("XDG_CACHE_HOME", nullptr);
  std::string dir;
  {
    ScopedVariable temp("TEMP", "/some where/TEMP");
    ASSERT_TRUE(test::Succeeded(DataDirectory(&dir)));
    EXPECT_EQ(dir, "/some where/TEMP") << "TEMP is used as it is";
  }
  for (const char* temp : {static_cast<const char*>(nullptr), ""}) {
    ScopedVariable unset("TEMP", temp);
    ASSERT_TRUE(test::Succeeded(DataDirectory(&dir)));
    EXPECT_EQ(dir, home.path() + "/.cache/kelvaro");
    struct stat info {};
    ASSERT_EQ(lstat(dir.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
  ScopedVariable unset("TEMP", nullptr);
  {
    ScopedVariable xdg("XDG_CACHE_HOME", (home.path() + "/xdg").c_str());
    ASSERT_TRUE(test::Succeeded(DataDirectory(&dir)));
    EXPECT_EQ(dir, home.path() + "/xdg/kelvaro");
  }
  // Made open to others by hand: closed again.
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  ASSERT_TRUE(test::Succeeded(DataDirectory(&dir)));
  struct stat info {};
  ASSERT_EQ(stat(dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(Environment, APrivateDirectoryThatIsNotSafeIsRefused) {
  test::TempDir home("kv home");
  ScopedVariable homeVariable("HOME", home.path().c_str());
  ScopedVariable temp("TEMP", nullptr);
  ScopedVariable cache("XDG_CACHE_HOME", nullptr);
  const std::string place = home.path() + "/.cache/kelvaro";
  std::filesystem::create_directories(home.path() + "/.cache");
  std::filesystem::create_directory_symlink("/tmp", place);
  std::string dir;
  Status error = DataDirectory(&dir);
  EXPECT_FALSE(error) << "a link to a shared directory";
  EXPECT_EQ(dir, place);
  EXPECT_NE(error.text().find("is not a directory"), std::string::npos) << error.text();
  std::filesystem::remove(place);

  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the directory to another user";
  std::filesystem::create_directory(place);
  ASSERT_EQ(chown(place.c_str(), 65534, 65534), 0);
  error = DataDirectory(&dir);
  EXPECT_FALSE(error);
  EXPECT_NE(error.text().find("belongs to another user"), std::string::npos) << error.text();
}

TEST(Environment, ACacheDirectoryThatSomeoneElseCanReplaceIsRefusedAndNothingIsMadeThere) {
  test::TempDir base("kv cache above");
  ScopedVariable temp("TEMP", nullptr);
  const struct {
    const char* what;
    uid_t owner;  // of the directory above XDG_CACHE_HOME; 0: the user running the test
    mode_t mode;
    const char* reason;
  } cases[] = {
      {"writable by everyone, not sticky", 0, 0777, "other users may write to"},
      {"another user's (XDG_CACHE_HOME=/tmp/x, x theirs)", 65534, 0755, "belongs to another user"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string above = base.File("above " + std::to_string(++index));
    if (c.owner != 0 && geteuid() != 0) {
      std::cout << "not checked without root: " << c.what << "\n";
      continue;
    }
    ASSERT_EQ(mkdir(above.c_str(), 0700), 0);
    if (c.owner != 0) {
      ASSERT_EQ(chown(above.c_str(), c.owner, c.owner), 0);
    }
    ASSERT_EQ(chmod(above.c_str(), c.mode), 0);
    ScopedVariable cache("XDG_CACHE_HOME", (above + "/cache").c_str());
    std::string dir;
    const Status error = DataDirectory(&dir);
    EXPECT_EQ(dir, above + "/cache/kelvaro");
    ASSERT_FALSE(error) << "a private directory below " << above;
    EXPECT_NE(error.text().find(c.reason), std::string::npos) << error.text();
    EXPECT_NE(error.text().find(above), std::string::npos)
        << "names the directory: " << error.text();
    EXPECT_FALSE(std::filesystem::exists(above + "/cache")) << "made in a place that is not safe";
  }
}

TEST(Environment, JoinPathAddsOneSeparator) {
  EXPECT_EQ(JoinPath("/tmp", "list.txt"), "/tmp/list.txt");
  EXPECT_EQ(JoinPath("/tmp/", "list.txt"), "/tmp/list.txt");
  EXPECT_EQ(JoinPath("/", "list.txt"), "/list.txt");
  EXPECT_EQ(JoinPath("/my temp", "Morlatrace.log"), "/my temp/Morlatrace.log");
}

TEST(Environment, CaptureHelperIsTakenFromTheInstallPathWhenNotBesideTheProgram) {
  // The test program's folder holds no helper.
  const std::string path = CaptureHelperPath();
  EXPECT_TRUE(path.starts_with("/")) << path;
  EXPECT_TRUE(path.ends_with("/bin/vantrel-netstat")) << path;
  EXPECT_NE(path, JoinPath(OwnExecutableDirectory(), "vantrel-netstat"));
  // The folder the build installs them to, whatever prefix and bin folder it
  // was configured with: a package for /usr looks in /usr/bin, a build
  // installed with `cmake --install` in /usr/local/bin.
  EXPECT_EQ(path, KV_CONFIGURED_BINDIR "/vantrel-netstat");
  EXPECT_EQ(EchoHelperPath(), KV_CONFIGURED_BINDIR "/vantrel-ping");
}

}  // namespace
}  // namespace kv::platform
