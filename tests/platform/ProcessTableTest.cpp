#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "platform/ProcessTable.h"
#include "support/TempDir.h"

namespace kv::platform {
namespace {

std::vector<ProcessRow> ReadTable() {
  std::vector<ProcessRow> rows;
  PlatformError error;
  EXPECT_TRUE(MakeProcessTable()->ListProcesses(&rows, &error))
      << error.number << " " << error.description;
  return rows;
}

std::optional<ProcessRow> FindRow(const std::vector<ProcessRow>& rows, pid_t pid) {
  for (const auto& row : rows) {
    if (row.ProcessId == static_cast<uint32_t>(pid)) return row;
  }
  return std::nullopt;
}

// A child that runs program until killed; reaped on destruction.
class Child {
 public:
  explicit Child(const std::string& program) {
    pid_ = fork();
    if (pid_ == 0) {
      execl(program.c_str(), program.c_str(), "1000", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Child() { Stop(); }
  pid_t pid() const { return pid_; }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
};

// Waits until the child has replaced its image with program.
bool WaitForImage(pid_t pid, const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    std::error_code ignored;
    const auto target =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored);
    if (target.string().starts_with(path)) return true;
    usleep(2000);
  }
  return false;
}

TEST(ProcessTable, FindsThisProcessWithItsNameAndPath) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto rows = ReadTable();
  const auto row = FindRow(rows, getpid());
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->ExecutablePath, self);
  EXPECT_EQ(row->Name, std::filesystem::path(self).filename().string());
  // Kernel threads have no executable but are listed under their own name.
  const auto kthreadd = FindRow(rows, 2);
  if (kthreadd) {
    EXPECT_FALSE(kthreadd->ExecutablePath.has_value());
    EXPECT_EQ(kthreadd->Name, "kthreadd");
  }
}

TEST(ProcessTable, AChildThatEndedIsGone) {
  const std::string sleep = std::filesystem::canonical("/bin/sleep").string();
  Child child(sleep);
  ASSERT_TRUE(WaitForImage(child.pid(), sleep));
  const pid_t pid = child.pid();
  const auto running = FindRow(ReadTable(), pid);
  ASSERT_TRUE(running.has_value());
  EXPECT_EQ(running->Name, "sleep");
  child.Stop();
  EXPECT_FALSE(FindRow(ReadTable(), pid).has_value());
}

TEST(ProcessTable, DeletedExecutableKeepsThePathItRanFrom) {
  test::TempDir dir("kv proc");
  const std::string copy = dir.File("my sleeper");
  std::filesystem::copy_file("/bin/sleep", copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  Child child(copy);
  ASSERT_TRUE(WaitForImage(child.pid(), copy));
  std::filesystem::remove(copy);
  const auto row = FindRow(ReadTable(), child.pid());
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->ExecutablePath, copy);
  EXPECT_EQ(row->Name, "my sleeper");
}

}  // namespace
}  // namespace kv::platform
