// Route trace speed beside traceroute, over a path of 10 hops across test
// hosts in network namespaces (client, nine routers, target), every link
// delayed by 10 ms each way through a frame relay (this kernel has no netem),
// so that the figures are those of a network and not of program starts:
//
//   (c) the clean path, every hop answering;
//   (a) the same path with two silent routers (hops 3 and 6);
//   (b) as (a), with the target dropping echo requests.
//
// Ours is the forensic window's "start", timed from the click until its last
// row (and the row's host name) is shown; the reference is
// `traceroute -I -n -q 1 -w 2.5` (16 probes at once, its default) and the same
// with `-N 1` (one probe at a time), each timed until it exits, all run in
// the client host, alternately. Medians of several runs; ratios ours/theirs.

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"

#if __has_include("support/RoutePath.h")
#include "actions/ForensicWindow.h"
#include "app/LiveApplication.h"
#include "support/Controls.h"
#include "support/EchoWays.h"
#include "support/EventLoop.h"
#include "support/RoutePath.h"
#include "ui/FindControl.h"
#include "ui/Form1.h"
#include "ui/Form10.h"

using kv::ui::FindControl;
using namespace kv::test::controls;
#define KV_HAVE_TEST_HOSTS 1
#endif

namespace {

using kv::bench::Clock;
using kv::bench::Median;
using kv::bench::Milliseconds;

#ifdef KV_HAVE_TEST_HOSTS

constexpr int kRouters = 9;
constexpr int kLinkDelayMs = 10;

struct Figures {
  std::vector<double> ours;
  std::vector<double> parallel;  // traceroute, default
  std::vector<double> serial;    // traceroute -N 1
  size_t rows = 0;
};

// The forensic window of an application living in the client host.
class OurTrace {
 public:
  OurTrace(kv::test::Netns& net, const std::string& target) : net_(net), target_(target) {}

  // One trace: ms from "start" to its end; the rows it showed.
  double Run(size_t* rows) {
    double ms = -1;
    kv::test::RunApplicationIn(net_, "client", [&] {
      kv::test::CaptureLeftAlone leftAlone;
      kv::test::LiveApplication live({.captures = &leftAlone});
      live.App().Start();
      live.App().Values().SelectedRemoteAddress = QString::fromStdString(target_);
      FindControl<QPushButton>(live.Main(), kTraceButton)->click();
      kv::actions::ForensicWindow* window = live.App().Actions().Windows().Forensic();
      if (window == nullptr) return;
      bool ended = false;
      QObject::connect(window, &kv::actions::ForensicWindow::TraceEnded, [&] { ended = true; });
      const Clock::time_point start = Clock::now();
      kv::ui::FindControl<QPushButton>(window->Form(), kForensicStartButton)->click();
      if (!kv::test::RunEventsUntil([&] { return ended; }, 120000)) return;
      ms = Milliseconds(Clock::now() - start);
      *rows = static_cast<size_t>(
          kv::ui::FindControl<QListWidget>(window->Form(), kTraceList)->count());
    });
    return ms;
  }

 private:
  kv::test::Netns& net_;
  std::string target_;
};

double Traceroute(kv::test::Netns& net, const std::string& target, bool serial) {
  std::vector<std::string> argv = {"traceroute", "-I", "-n", "-q", "1", "-w", "2.5"};
  if (serial) argv.insert(argv.end(), {"-N", "1"});
  argv.push_back(target);
  std::string output;
  const Clock::time_point start = Clock::now();
  if (net.Exec("client", argv, &output) != 0) {
    fprintf(stderr, "trace_bench: traceroute failed: %s\n", output.c_str());
    return -1;
  }
  return Milliseconds(Clock::now() - start);
}

// Runs each of the three, runs times (after one unmeasured round); serial
// runs that take long are run fewer times.
bool Measure(kv::test::Netns& net, const std::string& target, int runs, Figures* figures) {
  OurTrace ours(net, target);
  for (int run = 0; run <= runs; ++run) {
    size_t rows = 0;
    const double ourMs = ours.Run(&rows);
    const double parallelMs = Traceroute(net, target, false);
    if (ourMs < 0 || parallelMs < 0) return false;
    if (run == 0) continue;
    figures->ours.push_back(ourMs);
    figures->parallel.push_back(parallelMs);
    figures->rows = rows;
    if (figures->serial.empty() || Median(figures->serial) < 15000) {
      const double serialMs = Traceroute(net, target, true);
      if (serialMs < 0) return false;
      figures->serial.push_back(serialMs);
    }
  }
  return true;
}

void Report(const char* what, const Figures& figures) {
  const double ours = Median(figures.ours);
  const double parallel = Median(figures.parallel);
  const double serial = Median(figures.serial);
  printf("  %s (%zu rows)\n", what, figures.rows);
  printf("    ours, \"start\" to the last row shown       %9.1f ms  (%zu runs)\n", ours,
         figures.ours.size());
  printf("    traceroute -I -n -q 1 -w 2.5               %9.1f ms  ratio ours/theirs %.2f\n",
         parallel, ours / parallel);
  printf(
      "    traceroute -I -n -q 1 -w 2.5 -N 1          %9.1f ms  ratio ours/theirs %.2f  (%zu "
      "runs)\n",
      serial, ours / serial, figures.serial.size());
}

int Run() {
  std::string why;
  if (!kv::test::Netns::Available(&why)) {
    printf("trace_bench: skipped, %s\n", why.c_str());
    return 0;
  }
  if (kv::bench::FindProgram({"/usr/bin/traceroute", "/usr/sbin/traceroute"}).empty()) {
    printf("trace_bench: skipped, traceroute is not installed\n");
    return 0;
  }
  kv::test::Netns net;
  const kv::test::RoutePath path = kv::test::BuildRoutePath(net, kRouters, kLinkDelayMs);
  kv::test::UseEchoWay(net, "client", kv::test::EchoWay::Datagram);
  if (!net.ok()) {
    fprintf(stderr, "trace_bench: cannot build the path: %s\n", net.error().c_str());
    return 1;
  }
  printf("route trace over %d hops, %d ms each way on every link, in network namespaces\n",
         kRouters + 1, kLinkDelayMs);
  Figures clean;
  if (!Measure(net, path.targetAddress, 5, &clean)) return 1;
  Report("(c) clean path", clean);

  for (const char* router : {"r3", "r6"}) {
    if (!kv::test::SilenceIcmp(net, router)) {
      fprintf(stderr, "trace_bench: cannot silence %s: %s\n", router, net.error().c_str());
      return 1;
    }
  }
  Figures silentRouters;
  if (!Measure(net, path.targetAddress, 3, &silentRouters)) return 1;
  Report("(a) two silent routers", silentRouters);

  if (!net.Sysctl("target", "net.ipv4.icmp_echo_ignore_all", "1")) return 1;
  Figures silentTarget;
  if (!Measure(net, path.targetAddress, 3, &silentTarget)) return 1;
  Report("(b) two silent routers, the target drops echo requests", silentTarget);
  return 0;
}

#endif

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
#ifndef KV_HAVE_TEST_HOSTS
  printf("trace_bench: skipped, built without the test support (network namespaces)\n");
  return 0;
#else
  return Run();
#endif
}
