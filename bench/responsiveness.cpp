// Responsiveness: the longest time the main window's event loop is held, as
// a 5 ms timer sees it (the largest gap between two of its firings), that
// is the longest a click would wait,
//
//  - while watch mode runs over 1,000, 10,000 and 30,000 external
//    established connections held by 100 processes: at "ON", which fills
//    the empty lists, and over 9 ticks of the watch's own one-second timer
//    after it (each tick from its capture's start until the window has drawn
//    what the pass found, TimedCaptures.h; and the whole stretch from "ON"
//    to the last tick, the idle time between ticks included). The capture
//    helper's report is made once, before anything is measured, and written
//    where the program's capture file lies; a stand-in helper, `cat`, is
//    started by the program's own capture runner (the one it starts the
//    real helper with) and hands that report over on its standard output as
//    the helper does. What the window's thread does is therefore only what
//    it does with the real helper: start a process, take its output, and
//    hand it to the pass, which reads it off the window's thread, then put
//    the rows in the lists and draw them;
//  - during a route trace from the forensic window across test hosts
//    (client, two routers, target) with real ICMP, every hop answering; and,
//    apart, with the first router silent, so that its hop waits out its whole
//    time-out, and with the target silent too (the trace ends after five
//    silent hops); each shown beside the length of the trace;
//  - during "target" on that silent target, whose echo request waits out
//    its 2 seconds.
//
// The windows are on a private X server (Xvfb, the xcb platform) where one
// can be started, else on Qt's offscreen platform (said at the start).
// Every figure is the median of several runs, with the worst run beside it.
// Goal: no click waits more than 50 ms, for the watch ticks at 30,000
// connections as for "target" and the trace; the exit status is 1 when the
// watch ticks at 30,000 miss it.

#include <QApplication>
#include <QEventLoop>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "platform/Files.h"

#if __has_include("support/RoutePath.h")
#include <QLabel>

#include "TimedCaptures.h"
#include "actions/ForensicWindow.h"
#include "app/LiveApplication.h"
#include "core/CaptureReport.h"
#include "core/CaptureText.h"
#include "monitor/CaptureRunner.h"
#include "support/CaptureLines.h"
#include "support/Controls.h"
#include "support/EventLoop.h"
#include "support/FakeProcessTable.h"
#include "support/RoutePath.h"
#include "support/TempDir.h"
#include "support/XServer.h"
#include "ui/FindControl.h"
#include "ui/Form1.h"
#include "ui/Form10.h"

using kv::ui::FindControl;
using namespace kv::test::controls;
#define KV_HAVE_TEST_HOSTS 1
#endif

namespace {

using Clock = kv::bench::Clock;
namespace bench = kv::bench;

constexpr int kFiringMs = 5;

// The largest gap between firings of a 5 ms timer since the last Reset.
class GapMeter {
 public:
  GapMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const Clock::time_point now = Clock::now();
      longest_ = std::max(longest_, bench::Milliseconds(now - last_));
      overall_ = std::max(overall_, bench::Milliseconds(now - last_));
      last_ = now;
    });
    timer_.start(kFiringMs);
  }
  // Starts a new stretch for Longest; LongestOverall goes on.
  void Reset() {
    Note();
    longest_ = 0;
  }
  void ResetOverall() {
    Note();
    longest_ = 0;
    overall_ = 0;
  }
  double Longest() {
    // The stretch since the last firing is held time too.
    return std::max(longest_, bench::Milliseconds(Clock::now() - last_));
  }
  double LongestOverall() { return std::max(overall_, bench::Milliseconds(Clock::now() - last_)); }

 private:
  // The gap up to now, as a firing would see it.
  void Note() {
    const Clock::time_point now = Clock::now();
    overall_ = std::max(overall_, bench::Milliseconds(now - last_));
    last_ = now;
  }

  QTimer timer_;
  Clock::time_point last_ = Clock::now();
  double longest_ = 0;
  double overall_ = 0;
};

struct Run {
  double held = 0;    // longest gap, ms
  double length = 0;  // the operation, ms; -1 when it did not end in time
};

// Far beyond any trace of the paths measured here.
constexpr int kLongestOperationMs = 180000;

// Runs operation from the event loop, as a click would be, and measures it
// until done() holds (at once by default), the event loop running meanwhile.
Run Measure(
    GapMeter& meter, const std::function<void()>& operation,
    const std::function<bool()>& done = [] { return true; }) {
  QEventLoop loop;
  Run run;
  Clock::time_point start;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (!done()) return;
    run.length = bench::Milliseconds(Clock::now() - start);
    run.held = meter.Longest();
    check.stop();
    loop.quit();
  });
  QTimer::singleShot(0, [&] {
    meter.Reset();
    start = Clock::now();
    operation();
    check.start(1);
  });
  // An operation that never ends is a fault to report, not a wait.
  QTimer::singleShot(kLongestOperationMs, &loop, [&] {
    run.length = -1;
    loop.quit();
  });
  loop.exec();
  return run;
}

// Prints the median and worst hold of runs; returns the worst (-1 when a run
// did not end).
double Report(const char* what, const std::vector<Run>& runs) {
  std::vector<double> held;
  std::vector<double> lengths;
  for (const Run& run : runs) {
    if (run.length < 0) {
      printf("  %-40s did not end within %d ms\n", what, kLongestOperationMs);
      return -1;
    }
    held.push_back(run.held);
    lengths.push_back(run.length);
  }
  const double medianHeld = bench::Median(held);
  const double medianLength = bench::Median(lengths);
  const double worst = *std::max_element(held.begin(), held.end());
  printf("  %-40s held %8.1f ms (worst %8.1f)   operation %8.1f ms   held/operation %.3f\n", what,
         medianHeld, worst, medianLength, medianLength > 0 ? medianHeld / medianLength : 0.0);
  fflush(stdout);
  return worst;
}

#ifdef KV_HAVE_TEST_HOSTS

constexpr int kOwners = 100;
constexpr int kPassRuns = 9;
constexpr double kGoalMs = 50;

// A capture of that many external connections held by kOwners processes.
std::string Connections(int connections) {
  std::string capture =
      "\r\nActive Connections\r\n\r\n  Proto  Local Address          Foreign "
      "Address        State           PID\r\n";
  for (int i = 0; i < connections; ++i) {
    char row[160];
    snprintf(row, sizeof row, "  TCP    10.%d.%d.2:%-13d 198.51.%d.%d:443%*sESTABLISHED     %d\r\n",
             i / 60000, (i / 250) % 240, 20000 + i % 40000, 100 + (i / 250) % 100, i % 250, 9, "",
             1000 + i % kOwners);
    capture += row;
  }
  return capture;
}

// The held times of watch mode at one size; the worst hold of its ticks
// (-1 when it could not be measured).
double WatchPass(GapMeter& meter, int connections, const std::string& cat) {
  kv::test::TempDir temp("kv responsiveness");
  const kv::test::ScopedEnvironment variable("TEMP", temp.path().c_str());
  kv::test::FakeProcessTable owners;
  for (uint32_t n = 0; n < kOwners; ++n) {
    owners.Add(1000 + n, "owner" + std::to_string(n), "/opt/owners/owner" + std::to_string(n));
  }
  // The helper's report, made here once: nothing of it is the window's work.
  const std::string report = kv::core::FormatCaptureReport(
      kv::test::ReportOf(kv::core::SplitCaptureLines(Connections(connections)), owners.rows));
  // `cat CAPTURE-PATH`, started as the program starts its helper.
  const auto standIn = kv::monitor::MakeHelperCaptureRunner(cat);
  bench::TimedCaptures timed(*standIn);
  kv::test::LiveApplication live({.captures = &timed, .processes = &owners});
  kv::ui::Form1& form = live.Main();
  timed.shown = [&form] { return !form.FillingConnections(); };
  live.App().Start();
  // The load step's capture reads the file it emptied; then the report.
  if (!kv::test::RunEventsUntil([&] { return !timed.ticks.empty(); }, 30000) ||
      !kv::platform::WriteFileAtomically(temp.File("list.txt"), report)) {
    fprintf(stderr, "the stand-in capture could not be made ready\n");
    return -1;
  }
  FindControl<QPushButton>(form, kWidthButton)->click();  // ">": every list on screen
  QGuiApplication::sync();

  timed.ticks.clear();
  std::vector<Run> runs;
  // Of each tick: the longest hold while the stand-in ran and its output
  // came in, and while the program handled its end (pass, rows, drawing).
  std::vector<double> capturing;
  std::vector<double> handling;
  bool failed = false;
  QEventLoop loop;
  timed.onStart = [&] { meter.Reset(); };
  timed.onCaptured = [&] {
    capturing.push_back(meter.Longest());
    meter.Reset();
  };
  timed.onTick = [&](const bench::TimedCaptures::Tick& tick) {
    handling.push_back(meter.Longest());
    runs.push_back({std::max(capturing.back(), handling.back()), tick.TotalMs()});
    const int listed = FindControl<QListWidget>(form, kRemoteList)->count();
    if (!tick.ok || listed != connections) {
      fprintf(stderr, "the pass listed %d of %d connections %s\n", listed, connections,
              tick.error.c_str());
      failed = true;
      loop.quit();
    }
    if (runs.size() == 1 + kPassRuns) loop.quit();
  };
  QTimer::singleShot(0, [&] {
    meter.ResetOverall();
    FindControl<QPushButton>(form, kWatchButton)->click();  // "ON"
  });
  QTimer::singleShot(kLongestOperationMs, &loop, [&] {
    fprintf(stderr, "watch mode did not run its ticks within %d ms\n", kLongestOperationMs);
    failed = true;
    loop.quit();
  });
  loop.exec();
  const double overall = meter.LongestOverall();
  timed.onStart = nullptr;
  timed.onCaptured = nullptr;
  timed.onTick = nullptr;
  FindControl<QPushButton>(form, kWatchButton)->click();  // "II"
  kv::test::RunEventsUntil([&] { return !timed.Running(); }, 20000);
  if (failed) return -1;

  const std::string size = std::to_string(connections) + " connections";
  Report(("\"ON\", lists filled, " + size).c_str(), {runs.front()});
  printf("  %-40s held %8.1f ms while the helper ran, %8.1f ms handling its end\n", "",
         capturing.front(), handling.front());
  const double worst =
      Report(("watch tick, " + size).c_str(), std::vector<Run>(runs.begin() + 1, runs.end()));
  printf("  %-40s held %8.1f ms while the helper ran, %8.1f ms handling its end (medians)\n", "",
         bench::Median(std::vector<double>(capturing.begin() + 1, capturing.end())),
         bench::Median(std::vector<double>(handling.begin() + 1, handling.end())));
  printf("  %-40s held %8.1f ms\n", ("watch mode from \"ON\", " + size).c_str(), overall);
  return worst < 0 ? -1 : std::max(worst, overall);
}

constexpr int kTraceRuns = 5;

// Traces from the forensic window, and "target", of an application living in
// the client.
struct ClientRuns {
  std::vector<Run> traces;
  std::vector<Run> targets;
};

ClientRuns FromClient(kv::test::Netns& net, const kv::test::RoutePath& path, int runs,
                      size_t expectedRows, bool target) {
  ClientRuns measured;
  kv::test::RunApplicationIn(net, "client", [&] {
    GapMeter meter;
    kv::test::CaptureLeftAlone leftAlone;
    kv::test::LiveApplication live({.captures = &leftAlone});
    live.App().Start();
    live.App().Values().SelectedRemoteAddress = QString::fromStdString(path.targetAddress);
    kv::ui::Form1& form = live.Main();
    for (int i = 0; target && i < runs; ++i) {
      FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->clear();
      measured.targets.push_back(Measure(
          meter, [&] { FindControl<QPushButton>(form, kTargetButton)->click(); },
          [&] {
            return !FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text().isEmpty() &&
                   !FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->font().bold();
          }));
    }
    FindControl<QPushButton>(form, kTraceButton)->click();
    kv::actions::ForensicWindow* window = live.App().Actions().Windows().Forensic();
    if (window == nullptr) return;
    auto* start = kv::ui::FindControl<QPushButton>(window->Form(), kForensicStartButton);
    const auto* list = kv::ui::FindControl<QListWidget>(window->Form(), kTraceList);
    for (int i = 0; i < runs; ++i) {
      bool ended = false;
      const auto connection =
          QObject::connect(window, &kv::actions::ForensicWindow::TraceEnded, [&] { ended = true; });
      const Run run = Measure(
          meter, [&] { start->click(); }, [&] { return ended; });  // "start"
      QObject::disconnect(connection);
      if (static_cast<size_t>(list->count()) != expectedRows) {
        fprintf(stderr, "the trace gave %d rows, not %zu\n", list->count(), expectedRows);
        return;
      }
      measured.traces.push_back(run);
    }
  });
  return measured;
}

void TraceSteps() {
  std::string why;
  if (!kv::test::Netns::Available(&why)) {
    printf("  route trace: skipped, no test hosts here: %s\n", why.c_str());
    return;
  }
  kv::test::Netns net;
  // Links with a delay, so that every probe's answer is awaited as on a
  // real network.
  const kv::test::RoutePath path = kv::test::BuildRoutePath(net, 2, 10);
  if (!net.ok()) {
    fprintf(stderr, "test hosts: %s\n", net.error().c_str());
    return;
  }
  const ClientRuns answered = FromClient(net, path, kTraceRuns, 3, false);
  if (!answered.traces.empty()) Report("trace, every hop answering", answered.traces);
  if (!kv::test::SilenceIcmp(net, path.routers[0])) {
    fprintf(stderr, "cannot silence %s: %s\n", path.routers[0].c_str(), net.error().c_str());
    return;
  }
  const ClientRuns silentRouter = FromClient(net, path, 3, 3, false);
  if (!silentRouter.traces.empty()) {
    Report("trace, first hop silent (2500 ms)", silentRouter.traces);
  }
  net.Sysctl("target", "net.ipv4.icmp_echo_ignore_all", "1");
  const ClientRuns silentTarget = FromClient(net, path, 3, 7, true);
  if (!silentTarget.targets.empty()) {
    Report("\"target\", silent host (2000 ms)", silentTarget.targets);
  }
  if (!silentTarget.traces.empty()) {
    Report("trace, silent hops 1 and 3-7", silentTarget.traces);
  }
}

#endif

}  // namespace

int main(int argc, char** argv) {
#ifndef KV_HAVE_TEST_HOSTS
  printf("responsiveness: skipped, built without the test support\n");
  return 0;
#else
  // On an X server as the user has it, where one can be started.
  kv::test::XServer x;
  std::string where = "Xvfb";
  if (x.Available()) {
    setenv("DISPLAY", x.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else {
    where = "offscreen, no X server: " + x.SkipReason();
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  QApplication app(argc, argv);
  const std::string cat = bench::FindProgram({"/bin/cat", "/usr/bin/cat"});
  printf("responsiveness: longest hold of the window's event loop (5 ms timer), %s\n",
         where.c_str());
  GapMeter meter;
  bool met = true;
  for (const int connections : {1000, 10000, 30000}) {
    const double worst = cat.empty() ? -1 : WatchPass(meter, connections, cat);
    if (worst < 0) {
      fprintf(stderr, "watch mode at %d connections could not be measured\n", connections);
      return 1;
    }
    if (connections == 30000) {
      met = worst <= kGoalMs;
      printf("  goal at 30000 connections: no wait over %.0f ms while watching: %s\n", kGoalMs,
             met ? "met" : "MISSED");
    }
  }
  TraceSteps();
  printf("%s\n", met ? "goals met" : "GOAL MISSED");
  return met ? 0 : 1;
#endif
}
