// The installed package as an ordinary user meets it. The package gives the
// capture helper the rights to see which process holds every socket, so a
// putty.exe that root runs, connected from the user's machine, turns the
// window red for a user who could not see its owner alone. Without those
// rights the connection is listed truthfully as "(owner not visible)" and the
// window is yellow, never green.
//
// tests/package/package_test.sh runs these once dpkg -i has installed the
// package, with KV_INSTALLED_BINDIR naming where its programs are; they are
// skipped everywhere else. The user is made by the test; the connection goes
// from the client test host to the server test host.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "TrustFixture.h"
#include "UserGestures.h"
#include "XServer.h"
#include "actions/ProcessKill.h"
#include "core/VerificationPass.h"
#include "monitor/EventSource.h"
#include "support/Controls.h"
#include "support/TcpService.h"
#include "ui/FindControl.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

constexpr int kWaitMs = 15000;
constexpr const char* kHelperRights = "cap_dac_read_search,cap_sys_ptrace+ep";
// The test runner's PATH may lack the sbin folders where the capability
// tools live.
constexpr const char* kWithSbin = "PATH=\"$PATH:/usr/sbin:/sbin\" ";

std::string InstalledDirectory() {
  const char* dir = std::getenv("KV_INSTALLED_BINDIR");
  return dir != nullptr ? dir : "";
}

class InstalledPackage : public TrustTest {
 protected:
  void SetUp() override {
    if (InstalledDirectory().empty()) {
      GTEST_SKIP() << "runs from tests/package/package_test.sh once dpkg -i has installed the "
                      "package (KV_INSTALLED_BINDIR)";
    }
    TrustTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string why;
    if (!TestUser::Available(&why)) GTEST_SKIP() << why;
    helper_ = InstalledDirectory() + "/vantrel-netstat";
    const std::string rights = RunCommand(kWithSbin + ("getcap " + helper_) + " 2>/dev/null");
    if (rights.find("cap_dac_read_search") == std::string::npos ||
        rights.find("cap_sys_ptrace") == std::string::npos) {
      GTEST_SKIP() << "the installed capture helper has no rights (" << rights
                   << "): this file system keeps no file capabilities";
    }
    user_ = std::make_unique<TestUser>();
    ASSERT_TRUE(user_->ok()) << user_->error();
    puttyPath_ = ProgramNamed("putty.exe");
    putty_ = StartConnected(puttyPath_);  // root's
    ASSERT_GT(putty_, 0) << net_.error();
  }

  std::string helper_;
  std::unique_ptr<TestUser> user_;
  pid_t putty_ = -1;
  std::string puttyPath_;
};

TEST_F(InstalledPackage, ARootOwnedPuttyIsRedForAUserAndWithoutTheHelpersRightsNeverGreen) {
  const std::string id = std::to_string(putty_);

  const auto helper = monitor::MakeHelperCaptureRunner(helper_);
  AppRun run{.user = user_.get(), .options = {.captures = helper.get()}};
  bool ran = RunApplication(run, [&](LiveApplication& live) {
    ui::Form1& form = live.Main();
    Click(FindControl<QPushButton>(form, kWatchButton));
    ASSERT_TRUE(WaitUntil([&] { return !live.messages.shown.empty(); }, kWaitMs))
        << "no warning; listed: " << testing::PrintToString(Listed(form));
    EXPECT_EQ(Colour(&form), Design(kWindowRed));
    // The user may not read where root's program lives; the helper, with
    // its rights, hands over what it runs.
    ASSERT_FALSE(Listed(form).empty());
    std::vector<std::string> listed = Listed(form).back();
    listed.at(3) = WithoutOriginMark(listed.at(3));
    EXPECT_EQ(listed, (std::vector<std::string>{"putty.exe", id, service_, puttyPath_}));
    EXPECT_EQ(live.messages.shown.back().text,
              "WARNING!!! your computer is hacked with the software putty.exe located on your "
              "hard drive " +
                  puttyPath_ + " by the remote computer IP address: " + service_);
    // root's program may not be ended from this account: "kill" says so,
    // rather than that it is gone.
    ClickRow(FindControl<QListWidget>(form, kProgramList),
             FindControl<QListWidget>(form, kProgramList)->count() - 1);
    Click(FindControl<QPushButton>(form, kNarrowKillButton));
    EXPECT_EQ(live.messages.shown.back().text, actions::kKillRefusedMessage);
    EXPECT_FALSE(HasEnded(putty_));
  });
  EXPECT_TRUE(ran) << net_.error();

  // The same helper without its rights.
  ASSERT_EQ(system((kWithSbin + ("setcap -r " + helper_)).c_str()), 0);
  struct GiveBack {
    std::string helper;
    ~GiveBack() {
      (void)!system((kWithSbin + ("setcap " + std::string(kHelperRights) + " " + helper)).c_str());
    }
  } const giveBack{helper_};
  const auto unprivileged = monitor::MakeHelperCaptureRunner(helper_);
  run.options.captures = unprivileged.get();
  ran = RunApplication(run, [&](LiveApplication& live) {
    ui::Form1& form = live.Main();
    Click(FindControl<QPushButton>(form, kWatchButton));
    const Listing notVisible{{core::kOwnerNotVisibleName, "0", service_, ""}};
    ASSERT_TRUE(WaitUntil([&] { return Listed(form) == notVisible; }, kWaitMs))
        << "listed: " << testing::PrintToString(Listed(form));
    const PaintWatch watch(&form);
    int ticks = 0;
    QObject::connect(FindControl<QTimer>(form, kWatchTimer), &QTimer::timeout, [&] { ++ticks; });
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 3; }, kWaitMs));
    EXPECT_EQ(Listed(form), notVisible);
    EXPECT_EQ(Colour(&form), Design(kWindowYellow));
    EXPECT_FALSE(watch.EverPainted(kWindowGreen));
    EXPECT_TRUE(live.messages.shown.empty()) << live.messages.shown.back().text;

    // "kill" says what is so, and ends nothing.
    Click(FindControl<QPushButton>(form, kWatchButton));
    ClickRow(FindControl<QListWidget>(form, kProgramList), 0);
    Click(FindControl<QPushButton>(form, kNarrowKillButton));
    ASSERT_FALSE(live.messages.shown.empty());
    EXPECT_EQ(live.messages.shown.back().text, actions::kKillOwnerNotVisibleMessage);
    EXPECT_FALSE(HasEnded(putty_));
  });
  EXPECT_TRUE(ran) << net_.error();
}

// The package gives the events helper its rights too: a user's window learns
// of root's tool calling home for 50 ms, which no capture sees.
TEST_F(InstalledPackage, TheInstalledEventsHelperShowsAUserRootsShortConnection) {
  const std::string events = InstalledDirectory() + "/vantrel-events";
  if (access(events.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "the package has no events helper (the build machine had no BTF)";
  }
  const std::string rights = RunCommand(kWithSbin + ("getcap " + events) + " 2>/dev/null");
  if (rights.find("cap_bpf") == std::string::npos) {
    GTEST_SKIP() << "the installed events helper has no rights (" << rights << ")";
  }
  // Root's tool calls home briefly, again and again, and holds nothing.
  net_.Stop(putty_);
  const pid_t beacon =
      StartClient("client", ClientNamed("putty.exe"), {"beacon", "30", "50", "1000"});
  ASSERT_GT(beacon, 0) << net_.error();
  const auto source = monitor::MakeHelperEventSource(events);
  const auto helper = monitor::MakeHelperCaptureRunner(helper_);
  const AppRun run{.user = user_.get(),
                   .options = {.captures = helper.get(), .events = source.get()}};
  const bool ran = RunApplication(run, [&](LiveApplication& live) {
    if (!WaitUntil([&] { return source->Following(); }, kWaitMs)) {
      ADD_FAILURE() << "the installed events helper did not start: "
                    << FindControl<QLabel>(live.Main(), kMessageLine)->text().toStdString();
      return;
    }
    Click(FindControl<QPushButton>(live.Main(), kWatchButton));
    ASSERT_TRUE(WaitUntil([&] { return !live.messages.shown.empty(); }, kWaitMs));
    const std::string warning = live.messages.shown.back().text;
    EXPECT_NE(warning.find("software putty.exe "), std::string::npos) << warning;
  });
  EXPECT_TRUE(ran) << net_.error();
  net_.Stop(beacon);
}

// The installed window program itself, started by the user on a virtual
// display inside the client host.
TEST_F(InstalledPackage, TheInstalledProgramTurnsRedForARootOwnedPutty) {
  XServer x;
  if (!x.Available()) GTEST_SKIP() << x.SkipReason();
  const pid_t program = net_.Spawn(
      "client",
      user_->Command({"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "DISPLAY=" + x.Display(),
                      "HOME=" + user_->Home(), "KV_REFERENCE_HOST=0.0.0.0", "QT_QPA_PLATFORM=xcb",
                      InstalledDirectory() + "/vantrel"}));
  ASSERT_GT(program, 0) << net_.error();
  const MainWindow window = FindMainWindow(x, 20000);
  ASSERT_FALSE(window.id.empty()) << "no window captioned \"KV 3.3.1\" appeared";
  x.Click(window.id, window.At(15 + 217), window.At(915 + 180));  // "ON"

  // The warning, answered; the window stays red.
  const std::string warning = x.FindWindow("vantrel", kWaitMs);
  ASSERT_FALSE(warning.empty()) << "no warning appeared";
  x.Key(warning, "Return");
  EXPECT_TRUE(x.WaitUntilGone("vantrel", 2000)) << "the warning could not be answered";
  long colour = -1;
  for (int i = 0; i < 50 && colour != 0xC00000; ++i) {
    usleep(100000);
    colour = x.Pixel(window.id, window.At(1000), window.At(1680));
  }
  EXPECT_EQ(colour, 0xC00000) << "window colour " << std::hex << colour;
  net_.Stop(program);
}

}  // namespace
}  // namespace kv::test
