// What watch mode costs the computer: the processor time (user and system)
// the program and its capture helper take over 10 seconds of watch mode,
// beside `ss -tanp` started once a second for as long, in the same test host
// with the same connections.
//
// For 10,000 and 30,000 established TCP connections to another computer
// (ExternalConnections.h: a fresh pair of test hosts for each size, 100
// holder processes), the application as main() builds it runs in the client
// host with its window on a private X server (Xvfb), in the wide view, and
// "ON" is clicked. Once the first tick has filled the lists, the processor
// time of this process (the window's thread, the passes' threads) and of its
// children that ended (every capture helper run, waited for by the program)
// is read from getrusage, and again when the first tick that ends 10 s
// later has drawn its result: whole ticks only. The program runs in this
// benchmark's own process (the application objects, tests/app/
// LiveApplication.h), so what is counted beside it is only the timing of its
// ticks (TimedCaptures.h: a sync with the X server after each).
//
// Then, the watch paused, `ss -tanp` narrowed to the sockets the program
// lists (BenchSupport.h) is started once a second for as many seconds, each
// run waited for, and its processor time read the same way (its children's).
// Both are shown per second of watching, with the ratio ours/ss.
//
// Goals: at most 0.5x ss at 10,000 connections and 0.3x at 30,000. The exit
// status is 1 when a goal is missed. Needs root (network namespaces) and
// Xvfb; without them it says why it skips and exits 0.

#include <sys/resource.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "TimedCaptures.h"
#include "WatchedApplication.h"

namespace {

namespace bench = kv::bench;
using bench::Clock;
using bench::CpuTime;
using bench::CpuTimeOf;
using bench::TimedCaptures;

constexpr double kWatchSeconds = 10;

struct Figures {
  CpuTime ours;  // over oursSeconds
  double oursSeconds = 0;
  int ticks = 0;  // whole ticks in that time
  CpuTime ss;     // over ssRuns runs, one a second
  int ssRuns = 0;
  std::string error;

  double OursPerSecond() const { return ours.Total() / oursSeconds; }
  double SsPerSecond() const { return ss.Total() / ssRuns; }
};

CpuTime Everything() { return CpuTimeOf(RUSAGE_SELF) + CpuTimeOf(RUSAGE_CHILDREN); }

// The reference, started once a second runs times and waited for each time:
// the processor time of them all.
CpuTime SsOnceASecond(const std::string& ss, int runs, std::string* error) {
  const CpuTime children = CpuTimeOf(RUSAGE_CHILDREN);
  const Clock::time_point start = Clock::now();
  for (int run = 0; run < runs; ++run) {
    std::this_thread::sleep_until(start + std::chrono::seconds(run));
    if (bench::TimeProgram(bench::SsListingWhatWeList(ss), "/dev/null") < 0) {
      *error = "ss failed";
    }
  }
  return CpuTimeOf(RUSAGE_CHILDREN) - children;
}

Figures Measure(size_t connections, const std::string& ss) {
  Figures figures;
  bench::RunWatchedApplication(
      connections,
      [&](bench::WatchedApplication& app) {
        Clock::time_point from;
        CpuTime before;
        const bool watched = bench::Watch(
            app, connections,
            [&](const TimedCaptures::Tick&) {
              const Clock::time_point now = Clock::now();
              if (app.timed.ticks.size() == 1) {  // the lists are filled: watching from here
                from = now;
                before = Everything();
                return true;
              }
              const double seconds = bench::Milliseconds(now - from) / 1000;
              if (seconds < kWatchSeconds) return true;
              figures.ours = Everything() - before;
              figures.oursSeconds = seconds;
              figures.ticks = static_cast<int>(app.timed.ticks.size()) - 1;
              return false;
            },
            90000, &figures.error);
        if (!watched) return;
        // As many seconds, in the same host, watch mode paused.
        figures.ssRuns = static_cast<int>(figures.oursSeconds + 0.5);
        figures.ss = SsOnceASecond(ss, figures.ssRuns, &figures.error);
      },
      &figures.error);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::WatchBenchMachine machine("watch_cpu_bench");
  if (!machine.ok()) return 0;
  QApplication app(argc, argv);
  const std::string& ss = machine.Ss();

  printf(
      "watch mode's processor time (program + capture helper, user+sys) over %.0f s, beside "
      "ss -tanp started once a second\n",
      kWatchSeconds);
  bool met = true;
  for (const auto& [connections, goal] : {std::pair{size_t{10000}, 0.5}, {size_t{30000}, 0.3}}) {
    const Figures f = Measure(connections, ss);
    if (!f.error.empty()) {
      fprintf(stderr, "watch_cpu_bench at %zu connections: %s\n", connections, f.error.c_str());
      return 1;
    }
    const double ratio = f.OursPerSecond() / f.SsPerSecond();
    printf(
        "%6zu connections: ours %6.1f ms/s (user %6.1f, sys %6.1f; %d ticks in %.1f s)   "
        "ss -tanp %6.1f ms/s (user %6.1f, sys %6.1f; %d runs)   ratio %.2fx (goal <= %.1fx) %s\n",
        connections, f.OursPerSecond(), f.ours.user / f.oursSeconds, f.ours.system / f.oursSeconds,
        f.ticks, f.oursSeconds, f.SsPerSecond(), f.ss.user / f.ssRuns, f.ss.system / f.ssRuns,
        f.ssRuns, ratio, goal, ratio <= goal ? "met" : "MISSED");
    fflush(stdout);
    met = met && ratio <= goal;
  }
  printf("%s\n", met ? "goals met" : "GOAL MISSED");
  return met ? 0 : 1;
}
