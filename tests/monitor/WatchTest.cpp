#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <ctime>

#include "MonitorFixture.h"
#include "support/Controls.h"
#include "ui/FindControl.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

using core::Verdict;

class Watch : public MonitorTest {
 protected:
  Watch() {
    processes.Add(4312, "firefox", "/usr/lib/firefox/firefox");
    processes.Add(4444, "putty.exe", "/home/u/putty.exe");
    WriteCapture({Established("203.0.113.5:443", 4312)});
  }
  void FillLists() {
    for (QListWidget* list :
         {FindControl<QListWidget>(form, kProgramList),
          FindControl<QListWidget>(form, kProcessIdList),
          FindControl<QListWidget>(form, kRemoteList), FindControl<QListWidget>(form, kPathList)}) {
      list->addItem("old");
    }
  }
  int ticks = 0;
};

TEST_F(Watch, OnClearsTheListsStartsTheTimerAndVerifiesAtOnce) {
  FillLists();
  FindControl<QListWidget>(form, kProgramList)->setToolTip("a name");
  FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->setText("a lookup result");
  state.WatchPaused = true;
  FindControl<QPushButton>(form, kWatchButton)->click();
  EXPECT_EQ(FindControl<QPushButton>(form, kWatchButton)->text(), "II");
  EXPECT_TRUE(FindControl<QTimer>(form, kWatchTimer)->isActive());
  EXPECT_FALSE(state.WatchPaused);
  EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text().toStdString(),
            ui::kInstructionText);
  EXPECT_EQ(FindControl<QListWidget>(form, kProgramList)->toolTip(), "");
  EXPECT_EQ(Listed(), (std::vector<std::vector<std::string>>{
                          {"firefox", "4312", "203.0.113.5:443", "/usr/lib/firefox/firefox"}}));
  EXPECT_EQ(VerdictColours(form), ExpectedColours(Verdict::Yellow));
  EXPECT_EQ(FindControl<QLabel>(form, kAlertPeak)->text(), "1");
}

TEST_F(Watch, WhetherItRunsIsTheMonitorsOwnNeverTheButtonsCaption) {
  // A caption changed by anything but the monitor does not turn "ON" into
  // a pause.
  FindControl<QPushButton>(form, kWatchButton)->setText("II");
  FindControl<QPushButton>(form, kWatchButton)->click();
  EXPECT_TRUE(monitor.Watching());
  EXPECT_TRUE(FindControl<QTimer>(form, kWatchTimer)->isActive());
  FindControl<QPushButton>(form, kWatchButton)->click();
  EXPECT_FALSE(monitor.Watching());
  EXPECT_EQ(FindControl<QPushButton>(form, kWatchButton)->text(), "ON");
}

TEST_F(Watch, EachOnIsTheStartOfTheHistorysPeriodAndPauseKeepsIt) {
  EXPECT_FALSE(state.WatchOnSince.has_value()) << "before the first ON: the last day";
  const auto before = static_cast<int64_t>(std::time(nullptr));
  FindControl<QPushButton>(form, kWatchButton)->click();
  const auto after = static_cast<int64_t>(std::time(nullptr));
  ASSERT_TRUE(state.WatchOnSince.has_value());
  EXPECT_GE(*state.WatchOnSince, before);
  EXPECT_LE(*state.WatchOnSince, after);
  state.WatchOnSince = before - 600;                      // as if "ON" was ten minutes ago
  FindControl<QPushButton>(form, kWatchButton)->click();  // "II"
  EXPECT_EQ(state.WatchOnSince, before - 600);
  FindControl<QPushButton>(form, kWatchButton)->click();  // "ON" again
  EXPECT_GE(*state.WatchOnSince, before);
}

TEST_F(Watch, PauseStopsTicksAndShowsNeutralColoursKeepingTheRest) {
  FindControl<QPushButton>(form, kWatchButton)->click();
  ASSERT_EQ(VerdictColours(form), ExpectedColours(Verdict::Yellow));
  const auto listed = Listed();
  FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->setText("a lookup result");
  FindControl<QPushButton>(form, kWatchButton)->click();
  EXPECT_EQ(FindControl<QPushButton>(form, kWatchButton)->text(), "ON");
  EXPECT_FALSE(FindControl<QTimer>(form, kWatchTimer)->isActive());
  EXPECT_TRUE(state.WatchPaused);
  EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text().toStdString(),
            ui::kInstructionText);
  EXPECT_EQ(VerdictColours(form), ExpectedColours(Verdict::Neutral));
  EXPECT_EQ(state.AlertPeak, 1);
  EXPECT_EQ(Listed(), listed);
  // A pass while paused paints nothing; "ON" paints again.
  monitor.VerifyConnections();
  EXPECT_EQ(VerdictColours(form), ExpectedColours(Verdict::Neutral));
  FindControl<QPushButton>(form, kWatchButton)->click();
  EXPECT_EQ(VerdictColours(form), ExpectedColours(Verdict::Yellow));
}

TEST_F(Watch, EachTickTakesACaptureAndListsItAfresh) {
  FindControl<QPushButton>(form, kWatchButton)->click();
  for (int i = 0; i < 3; ++i) monitor.WatchTick();
  EXPECT_EQ(Listed().size(), 1u);
  ASSERT_EQ(captures.starts.size(), 4u);  // "ON" took one too
  EXPECT_EQ(captures.starts[3], dir.File("list.txt"));
  // The log is never cleared by the watch.
  EXPECT_EQ(FindControl<QPlainTextEdit>(form, kRunningLog)->toPlainText().count("203.0.113.5:443"),
            4);
}

TEST_F(Watch, SuspiciousProgramWarnsOnceAndStopsTheWatch) {
  FindControl<QPushButton>(form, kWatchButton)->click();
  WriteCapture({Established("203.0.113.5:443", 4312), Established("198.51.100.9:22", 4444)});
  // Ticks keep falling due while the warning is up.
  FindControl<QTimer>(form, kWatchTimer)->setInterval(0);
  QObject::connect(FindControl<QTimer>(form, kWatchTimer), &QTimer::timeout, [this] { ++ticks; });
  messages.onShow = [] {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  };
  monitor.WatchTick();
  EXPECT_GT(ticks, 0);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text,
            "WARNING!!! your computer is hacked with the software putty.exe located on your hard "
            "drive /home/u/putty.exe by the remote computer IP address: 198.51.100.9:22");
  EXPECT_EQ(FindControl<QPushButton>(form, kWatchButton)->text(), "ON");
  EXPECT_FALSE(FindControl<QTimer>(form, kWatchTimer)->isActive());
  EXPECT_EQ(VerdictColours(form), ExpectedColours(Verdict::Red));
  EXPECT_EQ(captures.starts.size(), 2u);  // "ON", the tick; the skipped ticks took none
  EXPECT_EQ(Listed().size(), 2u);
}

TEST_F(Watch, OneCaptureAtATimeAndAPassOnlyOnceItIsIn) {
  captures.holdRunning = true;
  FindControl<QPushButton>(form, kWatchButton)->click();
  ASSERT_EQ(captures.starts.size(), 1u);
  EXPECT_TRUE(Listed().empty()) << "listed before the capture was in";
  // Ticks and verifications while the capture is on its way start nothing.
  monitor.WatchTick();
  monitor.VerifyConnections();
  monitor.VerifyConnections();
  EXPECT_EQ(captures.starts.size(), 1u);
  captures.Finish();
  EXPECT_EQ(Listed().size(), 1u) << "one pass, not one per request";
  EXPECT_EQ(VerdictColours(form), ExpectedColours(Verdict::Yellow));
}

TEST_F(Watch, ACaptureThatDoesNotEndIsNoDataThenStopped) {
  FindControl<QPushButton>(form, kWatchButton)->click();
  ASSERT_EQ(VerdictColours(form), ExpectedColours(Verdict::Yellow));
  captures.holdRunning = true;
  monitor.WatchTick();
  EXPECT_FALSE(monitor.ShowsNoData());
  // A helper that hangs: after two ticks' time the window says so.
  QElapsedTimer waited;
  waited.start();
  while (!monitor.ShowsNoData() && waited.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    monitor.WatchTick();
  }
  ASSERT_TRUE(monitor.ShowsNoData());
  EXPECT_NE(form.NoDataText().toStdString().find("has not finished"), std::string::npos)
      << form.NoDataText().toStdString();
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(VerdictColours(form), ExpectedColours(Verdict::Neutral));
  EXPECT_EQ(captures.starts.size(), 2u);
}

}  // namespace
}  // namespace kv::test
