// Who holds a connection, as the user meets it: real programs connected from
// the client host, the whole application watching them.
//
// - The program knows itself by its process identifier: programs that call
//   themselves like it are listed like any other.
// - Suspicious programs are known as Linux shows them: without ".exe", with
//   spaces around the name, run from memory, or holding a connection they
//   share with a parent.
// - "kill" ends only the process that was listed, never one that took its
//   identifier since.
// - What was read of a program's image belongs to that process: a program
//   rewritten in place and started again under the identifier of the one
//   hashed before is hashed afresh.
// - Texts from outside, a program's name or a host's, are one row in every
//   list and are saved in the trace log escaped, their bytes kept.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "TrustFixture.h"
#include "UserGestures.h"
#include "actions/ForensicWindow.h"
#include "actions/ProcessKill.h"
#include "core/Text.h"
#include "platform/ImageHash.h"
#include "support/Controls.h"
#include "support/TcpService.h"
#include "ui/FindControl.h"
#include "ui/Form10.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

using Identity = TrustTest;

constexpr int kWaitMs = 15000;  // for a capture to show what just changed

// The arguments of clone3 up to set_tid_size, as the kernel reads them.
struct CloneArgs {
  uint64_t flags;
  uint64_t pidfd;
  uint64_t childTid;
  uint64_t parentTid;
  uint64_t exitSignal;
  uint64_t stack;
  uint64_t stackSize;
  uint64_t tls;
  uint64_t setTid;
  uint64_t setTidSize;
};

// Starts argv (argv[0] a full path) as a child of the test that gets the
// process identifier id, which must be free (0: any): an identifier reused
// at once instead of after the system has gone round them all. -1 and errno when
// the system does not let the identifier be chosen. Returns once the
// program runs.
pid_t SpawnWithId(pid_t id, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return -1;
  pid_t wanted = id;
  CloneArgs clone{};
  clone.exitSignal = SIGCHLD;
  if (id > 0) {
    clone.setTid = reinterpret_cast<uint64_t>(&wanted);
    clone.setTidSize = 1;
  }
  const long child = syscall(SYS_clone3, &clone, sizeof clone);
  if (child == 0) {
    execv(args[0], args.data());
    _exit(127);
  }
  const int cloneErrno = errno;
  close(ready[1]);
  // The write end closes on exec (or on exit when exec failed).
  char ignored;
  while (child > 0 && read(ready[0], &ignored, 1) < 0 && errno == EINTR) {
  }
  close(ready[0]);
  errno = cloneErrno;
  return static_cast<pid_t>(child);
}

// A TCP connection of this process (the application's own) to address:port.
int ConnectTo(const std::string& address, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &remote.sin_addr);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// True once the process has ended (a zombie has ended) or is gone.
bool Gone(pid_t pid) {
  const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
}

// The listed rows, each made one text (the path without its origin mark), in
// no particular order.
std::multiset<std::string> RowTexts(const Listing& rows) {
  std::multiset<std::string> texts;
  for (auto row : rows) {
    if (row.size() > 3) row[3] = WithoutOriginMark(row[3]);
    texts.insert(testing::PrintToString(row));
  }
  return texts;
}

TEST_F(Identity, ProgramsCalledLikeThisOneAreListedItsOwnConnectionsAreNot) {
  const std::string copy = ProgramNamed("vantrel");
  const bool ran = RunApplication({}, [&](LiveApplication& live) {
    // A connection of the application's own process: counted, never listed.
    const int own = ConnectTo(server_, kServicePort);
    ASSERT_GE(own, 0) << strerror(errno);
    ui::Form1& form = live.Main();
    Click(FindControl<QPushButton>(form, kWatchButton));
    ASSERT_TRUE(WaitUntil([&] { return live.App().State().AlertCount == 1; }, kWaitMs));
    EXPECT_TRUE(Listed(form).empty()) << testing::PrintToString(Listed(form));
    EXPECT_EQ(Colour(&form), Design(kWindowGreen));

    // A copy of a client named like this program, and a program run from
    // memory whose name ends like it.
    const pid_t named = StartConnected(copy);
    const pid_t fileless = StartFileless("a/vantrel");
    ASSERT_GT(named, 0) << net_.error();
    ASSERT_GT(fileless, 0) << net_.error();
    const std::multiset<std::string> expected = RowTexts({
        {"vantrel", std::to_string(named), service_, copy},
        {"vantrel", std::to_string(fileless), service_, "/memfd:a/vantrel"},
    });
    EXPECT_TRUE(WaitUntil([&] { return RowTexts(Listed(form)) == expected; }, kWaitMs))
        << testing::PrintToString(Listed(form));
    EXPECT_EQ(live.App().State().AlertCount, 3);
    EXPECT_EQ(Colour(&form), Design(kWindowYellow));
    Click(FindControl<QPushButton>(form, kWatchButton));
    close(own);
  });
  EXPECT_TRUE(ran) << net_.error();
}

// One way a suspicious program shows on Linux: what starts it (the process
// this test must stop) and the name it is listed and warned about under.
struct Evasion {
  const char* what;
  std::function<pid_t()> start;
  std::string listedName;
};

TEST_F(Identity, SuspiciousProgramsAreFoundHoweverLinuxNamesThem) {
  const std::string putty = ProgramNamed("putty.exe");
  const Evasion evasions[] = {
      {"a Linux build without .exe", [&] { return StartConnected(ProgramNamed("putty")); },
       "putty"},
      {"a leading space", [&] { return StartConnected(ProgramNamed(" putty.exe")); }, " putty.exe"},
      {"trailing spaces, other letter case",
       [&] { return StartConnected(ProgramNamed("PuTTY.EXE  ")); }, "PuTTY.EXE  "},
      {"a program run from memory", [&] { return StartFileless("putty.exe"); }, "memfd:putty.exe"},
      // The parent opens the connection and starts putty.exe, which inherits
      // it: the parent has the lower identifier and is listed first.
      {"a child sharing its parent's connection",
       [&] {
         const std::string script = "exec 3<>/dev/tcp/" + server_ + "/" +
                                    std::to_string(kServicePort) + " || exit 1; " +
                                    ShellQuote(putty) + " -c 'read -r -u 3' & read -r -u 3";
         return net_.Spawn("client", {ProgramNamed("kvparent"), "-c", script});
       },
       "putty.exe"},
  };
  const bool ran = RunApplication({}, [&](LiveApplication& live) {
    ui::Form1& form = live.Main();
    for (const Evasion& evasion : evasions) {
      SCOPED_TRACE(evasion.what);
      const pid_t started = evasion.start();
      ASSERT_GT(started, 0) << net_.error();
      const size_t shownBefore = live.messages.shown.size();
      Click(FindControl<QPushButton>(form, kWatchButton));
      ASSERT_TRUE(WaitUntil([&] { return live.messages.shown.size() > shownBefore; }, kWaitMs))
          << "no warning; listed: " << testing::PrintToString(Listed(form));
      EXPECT_EQ(Colour(&form), Design(kWindowRed));
      EXPECT_EQ(FindControl<QPushButton>(form, kWatchButton)->text(), "ON");
      const std::string warning = live.messages.shown.back().text;
      EXPECT_EQ(warning.rfind("WARNING!!! your computer is hacked with the software " +
                                  evasion.listedName + " located on your hard drive ",
                              0),
                0u)
          << warning;
      const Listing rows = Listed(form);
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows.back()[0], evasion.listedName);
      EXPECT_EQ(rows.back()[2], service_);
      // Stopped before the next case, the process on the warning's row too
      // (the inheriting child is no child of the test).
      const pid_t listed = static_cast<pid_t>(std::stol(rows.back()[1]));
      kill(listed, SIGKILL);
      net_.Stop(started);
      EXPECT_TRUE(WaitUntil([&] { return Gone(listed); }, 5000));
    }
  });
  EXPECT_TRUE(ran) << net_.error();
}

TEST_F(Identity, KillEndsOnlyTheProcessListedNeverOneThatTookItsIdentifierSince) {
  // Two runs of one common program: python3 A is listed, A ends, python3 B
  // gets A's identifier.
  const std::string program = ProgramNamed("python3");
  const bool ran = RunApplication({}, [&](LiveApplication& live) {
    ui::Form1& form = live.Main();
    const pid_t first = StartConnected(program);
    ASSERT_GT(first, 0) << net_.error();
    const std::string id = std::to_string(first);
    Click(FindControl<QPushButton>(form, kWatchButton));
    ASSERT_TRUE(WaitUntil(
        [&] { return RowOf(FindControl<QListWidget>(form, kProcessIdList), id) >= 0; }, kWaitMs));
    Click(FindControl<QPushButton>(form,
                                   kWatchButton));  // "II": the rows stay while the user picks one
    ClickRow(FindControl<QListWidget>(form, kProgramList),
             RowOf(FindControl<QListWidget>(form, kProcessIdList), id));
    ASSERT_EQ(live.App().State().SelectedProcessId.toStdString(), id);
    ASSERT_EQ(live.App().State().SelectedProcessName.toStdString(), "python3");

    net_.Stop(first);
    const pid_t second = SpawnWithId(first, {program, "-c", HoldConnection()});
    if (second < 0) {
      GTEST_SKIP() << "this system does not let a test choose a process identifier: "
                   << strerror(errno);
    }
    ASSERT_EQ(second, first);

    Click(FindControl<QPushButton>(form, kNarrowKillButton));
    ASSERT_FALSE(live.messages.shown.empty());
    EXPECT_EQ(live.messages.shown.back().text, actions::kKillAlreadyGoneMessage);
    EXPECT_FALSE(WaitUntil([&] { return HasEnded(second); }, 500)) << "python3 B was killed";
    kill(second, SIGKILL);
    waitpid(second, nullptr, 0);
  });
  EXPECT_TRUE(ran) << net_.error();
}

TEST_F(Identity, AProgramRewrittenInPlaceAndStartedUnderTheSameIdentifierIsHashedAfresh) {
  // A harmless program, then the same file (same device and inode) holding
  // a known tool: the user's list knows the tool's SHA-256.
  const std::string program = ClientNamed("kvtool");
  const std::string tool = ClientNamed("kvtool-built");
  std::ofstream(tool, std::ios::app) << "kv known tool " << getpid();
  std::string harmlessSha256;
  std::string toolSha256;
  ASSERT_TRUE(platform::Sha256OfFile(program, &harmlessSha256).ok());
  ASSERT_TRUE(platform::Sha256OfFile(tool, &toolSha256).ok());
  TempDir config("kv known tools");
  std::filesystem::create_directories(config.path() + "/kelvaro");
  std::ofstream(config.path() + "/kelvaro/known-tools")
      << "sha256 " << toolSha256 << " putty.exe\n";
  const ScopedEnvironment configHome("XDG_CONFIG_HOME", config.path().c_str());
  const auto inode = [](const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
  };
  const std::vector<std::string> argv = {program, server_, std::to_string(kServicePort), "hold"};

  // The test's own children, not the test hosts': ended however the test ends.
  struct Children {
    std::vector<pid_t> pids;
    ~Children() {
      for (const pid_t pid : pids) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  };
  const bool ran = RunApplication({}, [&](LiveApplication& live) {
    ui::Form1& form = live.Main();
    Children children;
    const pid_t first = SpawnWithId(0, argv);
    ASSERT_GT(first, 0) << strerror(errno);
    children.pids.push_back(first);
    const std::string id = std::to_string(first);
    Click(FindControl<QPushButton>(form, kWatchButton));
    ASSERT_TRUE(WaitUntil(
        [&] {
          const auto& listed = live.App().State().Listed;
          for (size_t row = 0; row < listed.ConnectionCount(); ++row) {
            const core::ListedConnection* shown = listed.ConnectionAt(static_cast<int>(row));
            if (shown->ProcessId == id && shown->Sha256 == harmlessSha256) return true;
          }
          return false;
        },
        kWaitMs))
        << testing::PrintToString(Listed(form));
    EXPECT_EQ(Colour(&form), Design(kWindowYellow));

    // The process ends; its file is rewritten in place (no process runs it,
    // so it may be written) and started again under the same identifier.
    const ino_t before = inode(program);
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    children.pids.clear();
    {
      std::ifstream in(tool, std::ios::binary);
      std::ofstream out(program, std::ios::binary | std::ios::in | std::ios::out);
      out << in.rdbuf();
    }
    ASSERT_EQ(inode(program), before);
    const pid_t second = SpawnWithId(first, argv);
    if (second > 0) children.pids.push_back(second);
    if (second < 0) {
      GTEST_SKIP() << "this system does not let a test choose a process identifier: "
                   << strerror(errno);
    }
    ASSERT_EQ(second, first);

    ASSERT_TRUE(WaitUntil([&] { return !live.messages.shown.empty(); }, kWaitMs))
        << "no warning; listed: " << testing::PrintToString(Listed(form));
    const std::string warning = live.messages.shown.back().text;
    EXPECT_NE(warning.find("software kvtool (is putty.exe by its SHA-256)"), std::string::npos)
        << warning;
    EXPECT_EQ(Colour(&form), Design(kWindowRed));
  });
  EXPECT_TRUE(ran) << net_.error();
}

// Names a program may carry on Linux that would break a list row.
TEST_F(Identity, ANameWithLineBreaksOrControlsIsOneRowInEveryList) {
  const std::string names[] = {"kv\nclient", "kv\x1b[2J\rclient\x07"};
  const bool ran = RunApplication({}, [&](LiveApplication& live) {
    ui::Form1& form = live.Main();
    std::multiset<std::string> expected;
    for (const std::string& name : names) {
      const std::string program = ProgramNamed(name);
      const pid_t pid = StartConnected(program);
      ASSERT_GT(pid, 0) << net_.error();
      expected.insert(testing::PrintToString(
          std::vector<std::string>{core::EscapeForDisplay(name), std::to_string(pid), service_,
                                   core::EscapeForDisplay(program)}));
    }
    Click(FindControl<QPushButton>(form, kWatchButton));
    EXPECT_TRUE(WaitUntil([&] { return RowTexts(Listed(form)) == expected; }, kWaitMs))
        << testing::PrintToString(Listed(form));
    for (const QListWidget* list :
         {FindControl<QListWidget>(form, kProgramList),
          FindControl<QListWidget>(form, kProcessIdList),
          FindControl<QListWidget>(form, kRemoteList), FindControl<QListWidget>(form, kPathList)}) {
      EXPECT_EQ(list->count(), 2);
      for (const std::string& row : Rows(list)) {
        EXPECT_TRUE(std::none_of(row.begin(), row.end(), [](unsigned char c) {
          return c < 0x20 || c == 0x7f;
        })) << testing::PrintToString(row);
      }
    }
    EXPECT_EQ(Colour(&form), Design(kWindowYellow));
    Click(FindControl<QPushButton>(form, kWatchButton));
  });
  EXPECT_TRUE(ran) << net_.error();
}

// The server's name, as the client's hosts file gives it, holds control
// characters and bytes that are not UTF-8. The trace log kept for a complaint
// must keep them all, escaped, and hold one line per row.
TEST_F(Identity, HostNamesAreSavedInTheTraceLogEscapedWithEveryByteKept) {
  const std::string name = std::string("srv\x1b[2J\x07\xff\xfe.test");
  net_.SetHosts("client", "127.0.0.1 localhost\n" + server_ + " " + name + "\n");
  const pid_t client = StartConnected(ProgramNamed("kvclient"));
  ASSERT_GT(client, 0) << net_.error();
  TempDir temp("kv host names");
  const bool ran = RunApplication({.temp = temp.path()}, [&](LiveApplication& live) {
    ui::Form1& form = live.Main();
    Click(FindControl<QPushButton>(form, kWatchButton));
    ASSERT_TRUE(WaitUntil(
        [&] { return FindControl<QListWidget>(form, kProgramList)->count() == 1; }, kWaitMs));
    Click(FindControl<QPushButton>(form, kWatchButton));
    ClickRow(FindControl<QListWidget>(form, kProgramList), 0);
    Click(FindControl<QPushButton>(form, kTraceButton));  // "trace", "start", "save  Log"
    actions::ForensicWindow* forensic = live.App().Actions().Windows().Forensic();
    ASSERT_NE(forensic, nullptr);
    Click(ui::FindControl<QPushButton>(forensic->Form(), kForensicStartButton));
    // The trace ends, and the caption says so, once the last row has its name.
    ASSERT_TRUE(WaitUntil(
        [&] { return forensic->Form().windowTitle() == actions::kForensicReadyCaption; }, kWaitMs));
    const std::vector<std::string> rows =
        Rows(ui::FindControl<QListWidget>(forensic->Form(), kTraceList));
    ASSERT_EQ(rows.size(), 1u) << testing::PrintToString(rows);
    Click(ui::FindControl<QPushButton>(forensic->Form(), kForensicSaveButton));
    EXPECT_EQ(live.messages.shown.back().Designed(), actions::kTraceLogSavedMessage);
  });
  ASSERT_TRUE(ran) << net_.error();
  const std::string log = ReadWholeFile(temp.File("Morlatrace.log"));
  EXPECT_NE(log.find(core::EscapeForDisplay(name)), std::string::npos) << log;
  EXPECT_NE(log.find("\\x1b[2J\\x07\\xff\\xfe"), std::string::npos) << log;
  EXPECT_EQ(log.find_first_of("\x1b\x07\xff\xfe"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

}  // namespace
}  // namespace kv::test
