// A silent remote computer does not freeze the window: the application on
// the real services, inside a client host whose route leads through one
// router to a target that drops echo requests. While "target" waits out its
// echo request and while a trace waits out its silent hops, a timer of the
// window keeps firing, and the results are the ones a silent host gives.

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "LiveApplication.h"
#include "UserGestures.h"
#include "actions/ForensicWindow.h"
#include "probe/TraceRow.h"
#include "support/Controls.h"
#include "support/RoutePath.h"
#include "ui/FindControl.h"
#include "ui/Form10.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

class NoFreeze : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!Netns::Available(&why)) GTEST_SKIP() << why;
    path_ = BuildRoutePath(net_, 1);
    ASSERT_TRUE(net_.Sysctl("target", "net.ipv4.icmp_echo_ignore_all", "1"));
    ASSERT_TRUE(net_.ok()) << net_.error();
  }

  // The application in the client, started, with the target selected and
  // the wide view shown; fn is given it there.
  void WithApplication(const std::function<void(LiveApplication&)>& fn) {
    const bool ran = RunApplicationIn(net_, "client", [&] {
      CaptureLeftAlone leftAlone;
      LiveApplication live({.captures = &leftAlone});
      live.App().Start();
      live.App().Values().SelectedRemoteAddress = QString::fromStdString(path_.targetAddress);
      Click(FindControl<QPushButton>(live.Main(), kWidthButton));
      fn(live);
    });
    EXPECT_TRUE(ran) << net_.error();
  }

  Netns net_;
  RoutePath path_;
};

TEST_F(NoFreeze, ATimerKeepsFiringWhileTargetAndTraceWaitForASilentHost) {
  WithApplication([&](LiveApplication& live) {
    ui::Form1& form = live.Main();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);

    // "target": the echo request waits its 2 seconds.
    Click(FindControl<QPushButton>(form, kTargetButton));
    const int ticksAtClick = ticks;
    ASSERT_TRUE(WaitUntil(
        [&] {
          return FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text() ==
                 "Remote computer unreachable";
        },
        10000));
    // Blocked, the window would have fired once or twice.
    EXPECT_GT(ticks - ticksAtClick, 50) << "the timer stopped while \"target\" waited";

    // "trace": the router, then five silent hops end it.
    Click(FindControl<QPushButton>(form, kTraceButton));
    actions::ForensicWindow* forensic = live.App().Actions().Windows().Forensic();
    ASSERT_NE(forensic, nullptr);
    ui::Form10& window = forensic->Form();
    Click(ui::FindControl<QPushButton>(window, kForensicStartButton));
    const int ticksAtStart = ticks;
    ASSERT_TRUE(
        WaitUntil([&] { return window.windowTitle() == "Kelvaro - FORENSIC - Ready"; }, 15000));
    EXPECT_GT(ticks - ticksAtStart, 50) << "the timer stopped while the trace waited";
    const std::vector<std::string> rows = Rows(ui::FindControl<QListWidget>(window, kTraceList));
    ASSERT_EQ(rows.size(), 6u) << ::testing::PrintToString(rows);
    EXPECT_EQ(rows[0].substr(12), path_.routerAddresses[0] +
                                      std::string(16 - path_.routerAddresses[0].size(), ' ') +
                                      path_.routerNames[0]);
    for (int hop = 2; hop <= 6; ++hop) {
      EXPECT_EQ(rows[hop - 1], probe::BuildTraceRow(hop, "Timeout", "", ""));
    }
  });
}

TEST_F(NoFreeze, QuitEndsTheProgramAtOnceWhileATraceWaits) {
  WithApplication([&](LiveApplication& live) {
    ui::Form1& form = live.Main();
    Click(FindControl<QPushButton>(form, kTraceButton));
    actions::ForensicWindow* forensic = live.App().Actions().Windows().Forensic();
    ASSERT_NE(forensic, nullptr);
    Click(ui::FindControl<QPushButton>(forensic->Form(), kForensicStartButton));
    ASSERT_TRUE(WaitUntil(
        [&] { return ui::FindControl<QListWidget>(forensic->Form(), kTraceList)->count() == 1; },
        5000));
    // The silent hops are still awaited; "Quit" of the main window answers.
    Click(FindControl<QPushButton>(form, kQuitButton));
    EXPECT_EQ(live.quits, 1);
    EXPECT_TRUE(forensic->IsTracing());
  });
}

}  // namespace
}  // namespace kv::test
