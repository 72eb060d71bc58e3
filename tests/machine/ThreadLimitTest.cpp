// The built program started by a user who may run only a few more processes
// and threads (RLIMIT_NPROC counts both), on a virtual display: wherever the
// limit stops it, it says why (on standard error, and in a box once its
// window is up) and ends with a failure status, or it goes on with its window
// and says what it could not do. It never lives on without a window and never
// aborts.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"
#include "support/TestUser.h"
#include "support/XServer.h"

namespace kv::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kMainCaption = "KV 3.3.1";
constexpr const char* kBoxTitle = "vantrel";
// More than the program needs to start on any machine (its toolkit's
// painting pool grows with the number of processors).
constexpr int kMostLimitTried = 64;

// The processes of uid, by identifier.
std::vector<pid_t> ProcessesOf(uid_t uid) {
  std::vector<pid_t> found;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename().string();
    struct stat info {};
    if (name.find_first_not_of("0123456789") == std::string::npos &&
        stat(entry.path().c_str(), &info) == 0 && info.st_uid == uid) {
      found.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return found;
}

// The program started as user with at most limit processes and threads for
// that user, its standard error in a file.
class LimitedRun {
 public:
  LimitedRun(const TestUser& user, int limit, const std::string& display, const TempDir& dir)
      : user_(user), errors_(dir.File("stderr " + std::to_string(limit))) {
    const std::vector<std::string> command = user.Command(
        {"/usr/bin/prlimit", "--nproc=" + std::to_string(limit), "--", "/usr/bin/env", "-i",
         "PATH=/usr/bin:/bin", "DISPLAY=" + display, "HOME=" + user.Home(),
         "KV_REFERENCE_HOST=0.0.0.0", "QT_QPA_PLATFORM=xcb", KV_BINARY_DIR "/vantrel"});
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* noEnvironment[] = {nullptr};
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), noEnvironment) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }

  // Ends the program if it still runs, and waits until the user has no
  // process left (its helpers end with it), so the next run starts from
  // none.
  ~LimitedRun() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!ProcessesOf(user_.Uid()).empty() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (const pid_t left : ProcessesOf(user_.Uid())) kill(left, SIGKILL);
  }

  bool started() const { return pid_ > 0; }

  // True once the program has ended (then its status is known).
  bool Ended() {
    if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return ended_;
  }
  bool WaitForEnd(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!Ended() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ended_;
  }

  // How the program ended, for the test's messages.
  std::string Ending() const {
    if (WIFSIGNALED(status_)) return "killed by signal " + std::to_string(WTERMSIG(status_));
    return "exit status " + std::to_string(WEXITSTATUS(status_));
  }
  bool EndedWithFailureStatus() const { return WIFEXITED(status_) && WEXITSTATUS(status_) != 0; }
  std::string Errors() const { return ReadWholeFile(errors_); }

 private:
  const TestUser& user_;
  std::string errors_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

constexpr int kDisplayAttempts = 3;

TEST(ThreadLimit, WhereverTheLimitStopsTheProgramItSaysWhyAndEndsOrGoesOnWithItsWindow) {
  std::string why;
  if (!TestUser::Available(&why)) {
    GTEST_SKIP() << why << " (root is not held to RLIMIT_NPROC: the limit needs an ordinary user)";
  }
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit is not installed";
  XServer x;
  if (!x.Available()) GTEST_SKIP() << x.SkipReason();
  TestUser user;
  ASSERT_TRUE(user.ok()) << user.error();
  TempDir dir("kv thread limit");

  // From one process (the program's own main thread) up: a fresh user runs
  // nothing else, so the limit is the number of threads and processes the
  // program may have at once.
  int failedToStart = 0;
  int firstWorkingLimit = 0;
  for (int limit = 1; limit <= kMostLimitTried && firstWorkingLimit == 0; ++limit) {
    SCOPED_TRACE("at most " + std::to_string(limit) + " processes and threads");
    // Now and then the X server turns a client away at its first connection,
    // whatever the limit (seen under load): the program then never got as
    // far as its threads, and that limit is tried again.
    std::optional<LimitedRun> tried;
    for (int attempt = 0; attempt < kDisplayAttempts; ++attempt) {
      tried.emplace(user, limit, x.Display(), dir);
      ASSERT_TRUE(tried->started());
      if (!tried->WaitForEnd(1500) ||
          tried->Errors().find("could not connect to display") == std::string::npos) {
        break;
      }
    }
    LimitedRun& run = *tried;
    // It ends, shows a box, or shows its window.
    std::string box;
    std::string main;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!run.Ended() && box.empty() && main.empty() && Clock::now() < deadline) {
      box = x.FindWindow(kBoxTitle, 1);
      main = x.FindWindow(kMainCaption, 1);
    }
    if (!main.empty() && box.empty() && !run.Ended()) {
      // A failure after the start is told in a box over the window.
      box = x.FindWindow(kBoxTitle, 3000);
    }
    if (!run.Ended() && box.empty() && main.empty()) {
      ADD_FAILURE() << "the program lives on without a window; standard error: " << run.Errors();
      continue;
    }
    if (!box.empty()) {
      EXPECT_FALSE(x.FindWindow(kMainCaption, 1000).empty())
          << "a box without the program's window";
      x.Key(box, "Return");
      EXPECT_TRUE(x.WaitUntilGone(kBoxTitle, 5000)) << "the box could not be answered";
      // Told and gone on: the window stays.
      if (!run.WaitForEnd(3000)) {
        EXPECT_FALSE(x.FindWindow(kMainCaption, 1).empty()) << "no window after the box";
        continue;
      }
    }
    if (!run.Ended()) {
      firstWorkingLimit = limit;
      continue;
    }
    ++failedToStart;
    EXPECT_TRUE(run.EndedWithFailureStatus())
        << run.Ending() << "; standard error: " << run.Errors();
    const std::string errors = run.Errors();
    EXPECT_NE(errors.find("cannot go on: "), std::string::npos) << "no reason given: " << errors;
    EXPECT_NE(errors.find("thread"), std::string::npos)
        << "the reason is not the thread: " << errors;
    EXPECT_EQ(errors.find("terminate called"), std::string::npos) << errors;
  }
  EXPECT_GT(failedToStart, 0) << "no limit stopped the program";
  EXPECT_GT(firstWorkingLimit, 0) << "no limit up to " << kMostLimitTried
                                  << " let the program start";
}

}  // namespace
}  // namespace kv::test
