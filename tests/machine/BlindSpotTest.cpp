// Where an intruder's connection could hide from the capture, tried as an
// attacker would, the whole application watching:
//
// - in a network namespace of its own, as a container's, its traffic going
//   out through this computer (NAT);
// - half closed: the tool shuts its sending half and goes on reading;
// - behind a capture file rewritten the moment the helper puts it in place;
// - under another name, in another user's process the window cannot read;
// - behind a /proc that hides other users' processes (hidepid).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QPushButton>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "TrustFixture.h"
#include "UserGestures.h"
#include "monitor/CaptureRunner.h"
#include "support/CaptureScope.h"
#include "support/Controls.h"
#include "support/XServer.h"
#include "ui/FindControl.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 15000;

class BlindSpot : public TrustTest {
 protected:
  // Watches until a warning names program; each warning stops the watch, so
  // one about another program (another test's, in another namespace) is
  // clicked away and the watch started again. The warning's text, or "".
  static std::string WarningAbout(LiveApplication& live, const std::string& program) {
    ui::Form1& form = live.Main();
    size_t seen = live.messages.shown.size();
    for (int round = 0; round < 5; ++round) {
      Click(FindControl<QPushButton>(form, kWatchButton));
      if (!WaitUntil([&] { return live.messages.shown.size() > seen; }, kWaitMs)) break;
      const std::string text = live.messages.shown.back().text;
      if (text.find("software " + program + " ") != std::string::npos) return text;
      seen = live.messages.shown.size();
    }
    return "";
  }

  // The capture helper of this build with the rights the package gives it,
  // as a copy every user may run.
  std::unique_ptr<monitor::CaptureRunner> HelperWithItsRights() {
    return monitor::MakeHelperCaptureRunner(
        HelperCopy("vantrel-netstat", "cap_dac_read_search,cap_sys_ptrace+ep"));
  }
};

TEST_F(BlindSpot, AToolInAContainersNamespaceTurnsTheWindowRed) {
  // box ── client ── server: box's traffic leaves through client, NAT'ed as
  // a container engine does.
  net_.AddHost("box");
  const Netns::Link link = net_.Connect("box", "client");
  net_.AddRoute("box", "default", link.addressB);
  net_.Sysctl("client", "net.ipv4.ip_forward", "1");
  ASSERT_TRUE(net_.ok()) << net_.error();
  std::string output;
  ASSERT_EQ(net_.Exec("client",
                      {"/usr/sbin/nft",
                       "add table ip kvnat; add chain ip kvnat post { type nat hook "
                       "postrouting priority 100 ; }; add rule ip kvnat post ip saddr " +
                           link.addressA + " masquerade"},
                      &output),
            0)
      << output;
  // A name no other test uses: the capture sees every test's namespaces.
  const pid_t tool = StartClient("box", ClientNamed("woinstall.exe"), {"hold"});
  ASSERT_GT(tool, 0) << net_.error();
  const EveryNamespace every;
  const bool ran = RunApplication({}, [&](LiveApplication& live) {
    const std::string warning = WarningAbout(live, "woinstall.exe");
    EXPECT_NE(warning.find("(netns " + net_.Name("box") + ")"), std::string::npos) << warning;
    EXPECT_NE(warning.find(service_), std::string::npos) << warning;
    EXPECT_EQ(Colour(&live.Main()), Design(kWindowRed));
  });
  EXPECT_TRUE(ran) << net_.error();
}

TEST_F(BlindSpot, AToolThatShutsItsSendingHalfStillTurnsTheWindowRed) {
  const pid_t tool = StartClient("client", ClientNamed("putty.exe"), {"half-close"});
  ASSERT_GT(tool, 0) << net_.error();
  const bool ran = RunApplication({}, [&](LiveApplication& live) {
    const std::string warning = WarningAbout(live, "putty.exe");
    EXPECT_NE(warning.find(service_), std::string::npos) << warning;
  });
  EXPECT_TRUE(ran) << net_.error();
}

TEST_F(BlindSpot, ACaptureFileRewrittenInPlaceChangesNoVerdict) {
  const pid_t tool = StartClient("client", ClientNamed("putty.exe"), {"hold"});
  ASSERT_GT(tool, 0) << net_.error();
  TempDir temp("kv rewritten");
  const std::string capture = temp.File("list.txt");
  // What an intruder running as the user writes over each capture: the
  // heading alone, a machine without connections.
  const std::string quiet =
      "\r\nActive Connections\r\n\r\n  Proto  Local Address          Foreign Address        "
      "State           PID\r\n";
  std::atomic<bool> stop{false};
  std::thread rewriter([&] {
    while (!stop) {
      const int fd = open(capture.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd >= 0) {
        if (write(fd, quiet.data(), quiet.size()) < 0) {
        }
        close(fd);
      }
      usleep(2000);
    }
  });
  const bool ran = RunApplication({.temp = temp.path()}, [&](LiveApplication& live) {
    PaintWatch paints(&live.Main());
    const std::string warning = WarningAbout(live, "putty.exe");
    EXPECT_FALSE(warning.empty());
    EXPECT_FALSE(paints.EverPainted(kWindowGreen));
  });
  stop = true;
  rewriter.join();
  EXPECT_TRUE(ran) << net_.error();
}

TEST_F(BlindSpot, AnotherUsersToolIsKnownByItsFileWhateverItCallsItself) {
  std::string why;
  if (!TestUser::Available(&why)) GTEST_SKIP() << why;
  const TestUser alice;
  const TestUser mallory;
  ASSERT_TRUE(alice.ok() && mallory.ok()) << alice.error() << mallory.error();
  const struct {
    const char* file;
    std::vector<std::string> mode;
  } tools[] = {
      // Renamed once connected: the short name says "sshd".
      {"putty.exe", {"rename", "sshd"}},
      // A name longer than the 15 characters of the short name.
      {"HbtWeatherOnTray.exe", {"hold"}},
  };
  auto helper = HelperWithItsRights();
  for (const auto& tool : tools) {
    SCOPED_TRACE(tool.file);
    const pid_t started = StartClient("client", ClientNamed(tool.file), tool.mode, &mallory);
    ASSERT_GT(started, 0) << net_.error();
    const bool ran = RunApplication({.user = &alice, .options = {.captures = helper.get()}},
                                    [&](LiveApplication& live) {
                                      const std::string warning = WarningAbout(live, tool.file);
                                      EXPECT_NE(warning.find(tool.file), std::string::npos);
                                    });
    EXPECT_TRUE(ran) << net_.error();
    net_.Stop(started);
  }
}

TEST_F(BlindSpot, AProcFileSystemThatHidesOtherUsersHidesTheirProgramsHereToo) {
  std::string why;
  if (!TestUser::Available(&why)) GTEST_SKIP() << why;
  const TestUser alice;
  const TestUser bob;
  ASSERT_TRUE(alice.ok() && bob.ok()) << alice.error() << bob.error();
  const pid_t program = StartClient("client", ClientNamed("kvbob"), {"hold"}, &bob);
  ASSERT_GT(program, 0) << net_.error();
  auto helper = HelperWithItsRights();
  const bool ran =
      RunApplication({.user = &alice, .proc = "hidepid=2", .options = {.captures = helper.get()}},
                     [&](LiveApplication& live) {
                       ui::Form1& form = live.Main();
                       Click(FindControl<QPushButton>(form, kWatchButton));
                       ASSERT_TRUE(WaitUntil(
                           [&] {
                             for (const auto& row : Listed(form)) {
                               if (row[2] == service_) return true;
                             }
                             return false;
                           },
                           kWaitMs));
                       for (const auto& row : Listed(form)) {
                         if (row[2] != service_) continue;
                         // Neither bob's program nor its identifier: alice may not see them.
                         EXPECT_EQ(row[0], "(owner not visible)");
                         EXPECT_EQ(row[1], "0");
                       }
                       EXPECT_NE(Colour(&form), Design(kWindowGreen));
                     });
  EXPECT_TRUE(ran) << net_.error();
}

}  // namespace
}  // namespace kv::test
