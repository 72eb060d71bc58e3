// Responsiveness: the longest time the main window's event loop is held, as
// a 5 ms timer sees it (the largest gap between two of its firings),
//
//  - during a watch pass over 1,000, 10,000 and 30,000 external established
//    connections held by 100 processes (a synthetic capture handed over as
//    the helper's report, which the pass reads off the window's thread, and
//    the holders' identities with it), shown beside the length of the pass;
//  - during a route trace from the forensic window across test hosts
//    (client, two routers, target) with real ICMP, every hop answering; and,
//    apart, with the first router silent, so that its hop waits out its whole
//    time-out, and with the target silent too (the trace ends after five
//    silent hops); each shown beside the length of the trace;
//  - during "target" on that silent target, whose echo request waits out
//    its 2 seconds.
//
// Every figure is the median of several runs, with the worst run beside it.
// The goal for the waits of "target" and of the trace is under 50 ms.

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

#include "actions/ForensicWindow.h"
#include "app/LiveApplication.h"
#include "support/Controls.h"
#include "support/FakeProcessTable.h"
#include "support/RoutePath.h"
#include "support/TempDir.h"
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
      last_ = now;
    });
    timer_.start(kFiringMs);
  }
  void Reset() {
    last_ = Clock::now();
    longest_ = 0;
  }
  double Longest() {
    // The stretch since the last firing is held time too.
    return std::max(longest_, bench::Milliseconds(Clock::now() - last_));
  }

 private:
  QTimer timer_;
  Clock::time_point last_ = Clock::now();
  double longest_ = 0;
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

void Report(const char* what, const std::vector<Run>& runs) {
  std::vector<double> held;
  std::vector<double> lengths;
  for (const Run& run : runs) {
    if (run.length < 0) {
      printf("  %-34s did not end within %d ms\n", what, kLongestOperationMs);
      return;
    }
    held.push_back(run.held);
    lengths.push_back(run.length);
  }
  const double medianHeld = bench::Median(held);
  const double medianLength = bench::Median(lengths);
  printf("  %-34s held %8.1f ms (worst %8.1f)   operation %8.1f ms   held/operation %.3f\n", what,
         medianHeld, *std::max_element(held.begin(), held.end()), medianLength,
         medianLength > 0 ? medianHeld / medianLength : 0.0);
}

#ifdef KV_HAVE_TEST_HOSTS

constexpr int kOwners = 100;
constexpr int kPassRuns = 9;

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

void WatchPass(GapMeter& meter, int connections) {
  kv::test::TempDir temp("kv responsiveness");
  const kv::test::ScopedEnvironment variable("TEMP", temp.path().c_str());
  kv::test::FakeProcessTable owners;
  for (uint32_t n = 0; n < kOwners; ++n) {
    owners.Add(1000 + n, "owner" + std::to_string(n), "/opt/owners/owner" + std::to_string(n));
  }
  kv::test::CaptureLeftAlone leftAlone;
  leftAlone.holders = &owners.rows;
  leftAlone.asOutput = true;  // read by the pass, as the helper's report is
  kv::test::LiveApplication live({.captures = &leftAlone, .processes = &owners});
  live.App().Start();
  kv::platform::WriteFileAtomically(temp.File("list.txt"), Connections(connections));

  std::vector<Run> runs;
  for (int i = 0; i <= kPassRuns; ++i) {
    const Run run = Measure(meter, [&] { live.App().Monitor().WatchTick(); });
    if (FindControl<QListWidget>(live.Main(), kRemoteList)->count() != connections) {
      fprintf(stderr, "the pass listed %d of %d connections\n",
              FindControl<QListWidget>(live.Main(), kRemoteList)->count(), connections);
      return;
    }
    if (i > 0) runs.push_back(run);  // the first fills the lists for the first time
  }
  Report(("watch pass, " + std::to_string(connections) + " connections").c_str(), runs);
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
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
#ifndef KV_HAVE_TEST_HOSTS
  printf("responsiveness: skipped, built without the test support\n");
  return 0;
#else
  printf("responsiveness: longest hold of the window's event loop (5 ms timer)\n");
  GapMeter meter;
  for (const int connections : {1000, 10000, 30000}) WatchPass(meter, connections);
  TraceSteps();
  return 0;
#endif
}
