// A known tool under an ordinary name, as an intruder renames one: the
// user's list of known tools, or the administrator's (/etc/kelvaro/known-tools,
// shown to the application in a mount namespace of its own), holds its
// SHA-256, and the window turns red, naming both what it runs as and what it
// is. Both lists count; where both name one hash, the administrator's label
// is the one told. The image is read off the window's thread, so the first
// check may list it yellow. A known tool started through the loader
// ("ld.so /tmp/svchost"), whose process the system names after the loader,
// is found by the program's own hash; a program that can no longer be read
// is never taken for the loader. What was read follows the file: a program
// that deletes its file, or writes another program into it and runs that,
// is read again.

#include <gtest/gtest.h>
#include <signal.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "TrustFixture.h"
#include "UserGestures.h"
#include "platform/ImageHash.h"
#include "support/Controls.h"
#include "support/ProgramInterpreter.h"
#include "support/SignalWait.h"
#include "support/TempDir.h"
#include "support/TestUser.h"
#include "ui/FindControl.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

constexpr int kWaitMs = 15000;

class RenamedTool : public TrustTest {
 protected:
  // The test client as name in a folder anyone may write to, made unlike
  // any other copy (bytes after its end change no program), and its SHA-256.
  // Every user may run it, through the loader too (which reads it).
  std::string UniqueClient(const std::string& name, std::string* sha256) {
    std::filesystem::permissions(open_.path(), std::filesystem::perms::all);
    const std::string program = open_.File(name);
    std::filesystem::copy_file(KV_BINARY_DIR "/kv-test-client", program);
    std::ofstream(program, std::ios::app)
        << "kv renamed tool " << name << " " << getpid() << " " << this;
    std::filesystem::permissions(program, std::filesystem::perms::owner_all |
                                              std::filesystem::perms::others_read |
                                              std::filesystem::perms::others_exec);
    EXPECT_TRUE(platform::Sha256OfFile(program, sha256).ok());
    return program;
  }

  // The user's known-tools file (under XDG_CONFIG_HOME) holds text; an
  // ordinary user running the application may read it.
  void UsersKnownTools(const std::string& text) {
    std::filesystem::create_directories(config_.path() + "/kelvaro");
    std::ofstream(config_.path() + "/kelvaro/known-tools") << text;
    for (const std::string& dir : {config_.path(), config_.path() + "/kelvaro"}) {
      std::filesystem::permissions(
          dir, std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
          std::filesystem::perm_options::add);
    }
  }

  // program started through the loader in the client, connected to the
  // server and holding it, as user or root; -1 on failure.
  pid_t StartThroughLoader(const std::string& loader, const std::string& program,
                           const TestUser* user = nullptr) {
    const std::vector<std::string> argv{loader, program, server_, std::to_string(kServicePort),
                                        "hold"};
    return net_.Spawn("client", user != nullptr ? user->Command(argv) : argv);
  }

  // The administrator's known-tools file (/etc/kelvaro/known-tools where the
  // application runs, AppRun::etc) holds text.
  void SystemKnownTools(const std::string& text) {
    std::filesystem::create_directories(etc_.path() + "/kelvaro");
    std::ofstream(etc_.path() + "/kelvaro/known-tools") << text;
  }

  // Clicks "ON" and returns the warning it leads to ("" when none came).
  std::string WarningAfterOn(LiveApplication& live) {
    const size_t before = live.messages.shown.size();
    Click(FindControl<QPushButton>(live.Main(), kWatchButton));
    if (!WaitUntil([&] { return live.messages.shown.size() > before; }, kWaitMs)) {
      ADD_FAILURE() << "no warning; listed: " << testing::PrintToString(Listed(live.Main()));
      return "";
    }
    return live.messages.shown.back().text;
  }

  TempDir open_{"kv open folder"};
  TempDir config_{"kv known tools"};
  TempDir etc_{"kv etc"};
};

// The text the warning holds of a tool found by its hash.
std::string FoundByHash(const std::string& runsAs, const std::string& label,
                        const std::string& program) {
  return "software " + runsAs + " (is " + label + " by its SHA-256) located on your hard drive " +
         program + " (in a folder anyone can write)";
}

// Whether process pid has mapped path (the loader has loaded it), waited for.
bool WaitUntilMapped(pid_t pid, const std::string& path) {
  return WaitUntil(
      [&] {
        return ReadWholeFile("/proc/" + std::to_string(pid) + "/maps").find(path) !=
               std::string::npos;
      },
      kWaitMs);
}

// The system's loader (as the test client names it) and its SHA-256, which
// the known tools list as "the loader": a row that took the loader's hash
// for its program's would be red as that.
class ThroughLoader : public RenamedTool {
 protected:
  void SetUp() override {
    RenamedTool::SetUp();
    if (IsSkipped()) return;
    loader_ = InterpreterOf(KV_BINARY_DIR "/kv-test-client");
    ASSERT_FALSE(loader_.empty()) << "the test client names no program interpreter";
    ASSERT_TRUE(platform::Sha256OfFile(loader_, &loaderSha256_).ok());
  }
  std::string KnownLoader() const { return "sha256 " + loaderSha256_ + " the loader\n"; }

  std::string loader_;
  std::string loaderSha256_;
};

TEST_F(ThroughLoader, AKnownToolStartedThroughTheLoaderIsRedUnderItsOwnNameAndPath) {
  std::string sha256;
  const std::string program = UniqueClient("svchost", &sha256);
  UsersKnownTools("sha256 " + sha256 + " putty.exe\n" + KnownLoader());
  const ScopedEnvironment config("XDG_CONFIG_HOME", config_.path().c_str());
  // Run by root, and by an ordinary user whose own tool it is.
  for (const bool ordinary : {false, true}) {
    SCOPED_TRACE(ordinary ? "an ordinary user" : "root");
    std::unique_ptr<TestUser> user;
    if (ordinary) {
      std::string why;
      if (!TestUser::Available(&why)) {
        std::cout << "not run as an ordinary user: " << why << "\n";
        continue;
      }
      user = std::make_unique<TestUser>();
      ASSERT_TRUE(user->ok()) << user->error();
    }
    const pid_t tool = StartThroughLoader(loader_, program, user.get());
    ASSERT_GT(tool, 0) << net_.error();
    const bool ran = RunApplication({.user = user.get()}, [&](LiveApplication& live) {
      const std::string warning = WarningAfterOn(live);
      EXPECT_NE(warning.find("software svchost (is putty.exe by its SHA-256) located on your "
                             "hard drive " +
                             program + " (run through the loader)"),
                std::string::npos)
          << warning;
      EXPECT_EQ(Colour(&live.Main()), Design(kWindowRed));
      const int row = RowOf(FindControl<QListWidget>(live.Main(), kPathList),
                            program + " (run through the loader)");
      EXPECT_GE(row, 0) << testing::PrintToString(Listed(live.Main()));
      if (row >= 0) {
        EXPECT_EQ(
            FindControl<QListWidget>(live.Main(), kProgramList)->item(row)->text().toStdString(),
            "svchost");
      }
    });
    EXPECT_TRUE(ran) << net_.error();
    net_.Stop(tool);
  }
}

// Replaced since it started, the program's file no longer tells what runs:
// its row says so, and the loader's hash (a known one here) is never its.
TEST_F(ThroughLoader, AProgramOfTheLoaderThatCannotBeReadIsNeverTakenForTheLoader) {
  std::string sha256;
  const std::string program = UniqueClient("updater", &sha256);
  UsersKnownTools(KnownLoader());
  const ScopedEnvironment config("XDG_CONFIG_HOME", config_.path().c_str());
  const pid_t tool = StartThroughLoader(loader_, program);
  ASSERT_GT(tool, 0) << net_.error();
  ASSERT_TRUE(WaitUntilMapped(tool, program));
  std::ofstream(program + ".new") << "#!/bin/sh\necho another program\n";
  ASSERT_EQ(rename((program + ".new").c_str(), program.c_str()), 0);
  const bool ran = RunApplication({}, [&](LiveApplication& live) {
    Click(FindControl<QPushButton>(live.Main(), kWatchButton));
    const auto* paths = FindControl<QListWidget>(live.Main(), kPathList);
    EXPECT_TRUE(
        WaitUntil([&] { return RowOf(paths, program + " (hash not readable)") >= 0; }, kWaitMs))
        << testing::PrintToString(Listed(live.Main()));
    EXPECT_TRUE(live.messages.shown.empty()) << live.messages.shown.back().text;
    EXPECT_EQ(Colour(&live.Main()), Design(kWindowYellow));
  });
  EXPECT_TRUE(ran) << net_.error();
}

TEST_F(RenamedTool, AToolKnownByItsHashIsRedWhateverItsNameAndABadLineIsSaid) {
  std::string sha256;
  const std::string program = UniqueClient("svchost", &sha256);
  UsersKnownTools("# added by the user\nsha256 12345 too short\nsha256 " + sha256 + " putty.exe\n");
  const ScopedEnvironment config("XDG_CONFIG_HOME", config_.path().c_str());
  ASSERT_GT(StartClient("client", program, {"hold"}), 0) << net_.error();
  const bool ran = RunApplication({}, [&](LiveApplication& live) {
    const std::string said = FindControl<QLabel>(live.Main(), kMessageLine)->text().toStdString();
    EXPECT_NE(said.find(config_.path() + "/kelvaro/known-tools:2: "), std::string::npos) << said;
    Click(FindControl<QPushButton>(live.Main(), kWatchButton));
    ASSERT_TRUE(WaitUntil([&] { return !live.messages.shown.empty(); }, kWaitMs))
        << "listed: " << testing::PrintToString(Listed(live.Main()));
    const std::string warning = live.messages.shown.back().text;
    EXPECT_NE(warning.find("software svchost (is putty.exe by its SHA-256) located on your hard "
                           "drive " +
                           program + " (in a folder anyone can write)"),
              std::string::npos)
        << warning;
    EXPECT_EQ(Colour(&live.Main()), Design(kWindowRed));
  });
  EXPECT_TRUE(ran) << net_.error();
}

TEST_F(RenamedTool, AToolKnownByItsHashInTheAdministratorsFileIsRed) {
  std::string sha256;
  const std::string program = UniqueClient("svchost", &sha256);
  SystemKnownTools("# added by the administrator\nsha256 " + sha256 + " putty.exe\n");
  // The user has no file of their own.
  const ScopedEnvironment config("XDG_CONFIG_HOME", config_.path().c_str());
  ASSERT_GT(StartClient("client", program, {"hold"}), 0) << net_.error();
  const bool ran = RunApplication({.etc = etc_.path()}, [&](LiveApplication& live) {
    const std::string warning = WarningAfterOn(live);
    EXPECT_NE(warning.find(FoundByHash("svchost", "putty.exe", program)), std::string::npos)
        << warning;
    EXPECT_EQ(Colour(&live.Main()), Design(kWindowRed));
  });
  EXPECT_TRUE(ran) << net_.error();
  // The machine's own /etc never held it.
  EXPECT_EQ(ReadWholeFile("/etc/kelvaro/known-tools").find(sha256), std::string::npos);
}

TEST_F(RenamedTool, TheAdministratorsAndTheUsersFilesBothCount) {
  std::string first;
  std::string second;
  const std::string svchost = UniqueClient("svchost", &first);
  const std::string updater = UniqueClient("updater", &second);
  SystemKnownTools("sha256 " + first + " putty.exe\nsha256 not-hex putty\n");
  UsersKnownTools("sha256 " + first + " harmless, says the user\nsha256 " + second +
                  " nc.exe\nname\n");
  const ScopedEnvironment config("XDG_CONFIG_HOME", config_.path().c_str());
  const bool ran = RunApplication({.etc = etc_.path()}, [&](LiveApplication& live) {
    // A bad line of each file is said, with its file's name.
    const std::string said = FindControl<QLabel>(live.Main(), kMessageLine)->text().toStdString();
    EXPECT_NE(said.find("/etc/kelvaro/known-tools:2: "), std::string::npos) << said;
    EXPECT_NE(said.find(config_.path() + "/kelvaro/known-tools:3: "), std::string::npos) << said;

    // One at a time: a warning stops the watch at the first known tool.
    const pid_t one = StartClient("client", svchost, {"hold"});
    ASSERT_GT(one, 0) << net_.error();
    std::string warning = WarningAfterOn(live);
    EXPECT_NE(warning.find(FoundByHash("svchost", "putty.exe", svchost)), std::string::npos)
        << warning;
    EXPECT_EQ(Colour(&live.Main()), Design(kWindowRed));
    net_.Stop(one);

    const pid_t two = StartClient("client", updater, {"hold"});
    ASSERT_GT(two, 0) << net_.error();
    warning = WarningAfterOn(live);
    EXPECT_NE(warning.find(FoundByHash("updater", "nc.exe", updater)), std::string::npos)
        << warning;
    EXPECT_EQ(Colour(&live.Main()), Design(kWindowRed));
    net_.Stop(two);
  });
  EXPECT_TRUE(ran) << net_.error();
}

// The paths the path list shows for program's rows.
std::vector<std::string> PathsOf(LiveApplication& live, const std::string& program) {
  std::vector<std::string> paths;
  for (const auto& row : Listed(live.Main())) {
    if (row.size() == 4 && row[3].starts_with(program)) paths.push_back(row[3]);
  }
  return paths;
}

// An intruder's tool deletes its file once it runs. The file was read
// before that: its mark must follow what the file is now.
TEST_F(RenamedTool, AProgramThatDeletesItsFileAfterItWasReadIsMarkedDeleted) {
  std::string sha256;
  const std::string program = UniqueClient("updater", &sha256);
  ASSERT_GT(StartClient("client", program, {"hold"}), 0) << net_.error();
  const bool ran = RunApplication({}, [&](LiveApplication& live) {
    Click(FindControl<QPushButton>(live.Main(), kWatchButton));
    const std::vector<std::string> read = {program + " (in a folder anyone can write)"};
    ASSERT_TRUE(WaitUntil([&] { return PathsOf(live, program) == read; }, kWaitMs))
        << testing::PrintToString(PathsOf(live, program));
    ASSERT_TRUE(std::filesystem::remove(program));
    EXPECT_TRUE(WaitUntil(
        [&] {
          const std::vector<std::string> paths = PathsOf(live, program);
          return paths.size() == 1 && paths[0].ends_with(" (deleted)") &&
                 paths[0].find("anyone") == std::string::npos;
        },
        kWaitMs))
        << testing::PrintToString(PathsOf(live, program));
  });
  EXPECT_TRUE(ran) << net_.error();
}

// A process that was read while it ran a harmless program, then wrote a
// known tool over that program's file and ran it again itself: the same
// process (identifier and start), the same file, another program. What was
// read of the first must not speak for the second.
TEST_F(RenamedTool, AProcessThatRewritesItsOwnFileAndRunsItAgainIsReadAgain) {
  std::string harmless;
  std::string tool;
  const std::string program = UniqueClient("svchost", &harmless);
  const std::string toolFile = UniqueClient("tool", &tool);
  ASSERT_NE(harmless, tool);
  UsersKnownTools("sha256 " + tool + " putty.exe\n");
  const ScopedEnvironment config("XDG_CONFIG_HOME", config_.path().c_str());
  // On the signal, a shell in the client's place writes the tool over the
  // client's file (no process runs it then) and runs it in its own place.
  const pid_t client = StartClient(
      "client", program,
      {"exec-on-signal", "/bin/sh", "-c", "cat \"$1\" > \"$2\" && exec \"$2\" \"$3\" \"$4\" hold",
       "sh", toolFile, program, server_, std::to_string(kServicePort)});
  ASSERT_GT(client, 0) << net_.error();
  ASSERT_TRUE(WaitUntilCatches(client, SIGUSR1)) << "the client is not waiting for its signal";
  const bool ran = RunApplication({}, [&](LiveApplication& live) {
    Click(FindControl<QPushButton>(live.Main(), kWatchButton));
    // The harmless program was read: its row carries the mark of its folder.
    const std::string marked = program + " (in a folder anyone can write)";
    ASSERT_TRUE(WaitUntil(
        [&] {
          const std::vector<std::string> paths = PathsOf(live, program);
          return std::find(paths.begin(), paths.end(), marked) != paths.end();
        },
        kWaitMs))
        << "listed: " << testing::PrintToString(Listed(live.Main()));
    EXPECT_TRUE(live.messages.shown.empty());
    ASSERT_EQ(kill(client, SIGUSR1), 0);
    ASSERT_TRUE(WaitUntil([&] { return !live.messages.shown.empty(); }, kWaitMs))
        << "no warning; listed: " << testing::PrintToString(Listed(live.Main()));
    const std::string warning = live.messages.shown.back().text;
    EXPECT_NE(warning.find(FoundByHash("svchost", "putty.exe", program)), std::string::npos)
        << warning;
    EXPECT_EQ(Colour(&live.Main()), Design(kWindowRed));
  });
  EXPECT_TRUE(ran) << net_.error();
}

}  // namespace
}  // namespace kv::test
