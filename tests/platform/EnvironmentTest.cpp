#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "platform/Environment.h"
#include "platform/ProgramLauncher.h"
#include "support/TempDir.h"

namespace kv::platform {
namespace {

// Sets or clears an environment variable for one scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Environment, TempDirectoryIsTempWhenSetAndNotEmptyElseTheSystemOne) {
  test::TempDir system;
  const struct {
    const char* temp;  // nullptr: unset
    const char* tmpdir;
    std::string expected;
  } cases[] = {
      {"/some where/TEMP", system.path().c_str(), "/some where/TEMP"},
      {"", system.path().c_str(), system.path()},
      {nullptr, system.path().c_str(), system.path()},
      // No usable system setting at all still gives a directory.
      {nullptr, nullptr, "/tmp"},
      {"", "/no/such/directory", "/tmp"},
  };
  for (const auto& c : cases) {
    ScopedVariable temp("TEMP", c.temp);
    ScopedVariable tmpdir("TMPDIR", c.tmpdir);
    // Other names the standard library may consult for the system's folder.
    ScopedVariable tmp("TMP", nullptr);
    ScopedVariable tempdir("TEMPDIR", nullptr);
    EXPECT_EQ(TempDirectory(), c.expected) << (c.temp ? c.temp : "(unset)");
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
}

}  // namespace
}  // namespace kv::platform
