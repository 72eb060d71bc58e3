// The whole watch tick as the user meets it, beside `ss -tanp` listing the
// same sockets in the same run.
//
// For 1,000, 10,000 and 30,000 established TCP connections to another
// computer (ExternalConnections.h: a fresh pair of test hosts for each size,
// the connections held by 100 holder processes in the client host, their
// far ends in the server host), the application as main() builds it runs in
// the client host, its main window on a private X server (Xvfb, the xcb
// platform), in the wide view with every list on screen. Its watch mode runs
// on its own one-second timer; each tick is timed from the moment it asks
// for a capture until the window has drawn the result (TimedCaptures.h):
//
//   the real capture helper, vantrel-netstat, started as a process, reading
//   the real netlink tables and /proc, its report coming back through the
//   event loop; the report parsed and the verification pass run (off the
//   window's thread, as the program does); the rows given to the lists; the
//   window's events handled and the X server synced.
//
// The first tick after "ON" fills the empty lists; the ticks after it find
// the same connections, and are what watch mode costs every second. The
// reference is `ss -tanp`, run once after each tick, in the same host,
// narrowed to the sockets the program lists (established and half-closed,
// no loopback, no TIME_WAIT: BenchSupport.h), with its output thrown away.
// Both tools are checked to list every connection. Figures are medians;
// ratios ours/ss.
//
// Needs root (network namespaces) and Xvfb; without them it says why it
// skips and exits 0. The helper reads its own namespace alone
// (KELVARO_CAPTURE_SCOPE, tests/support/CaptureScope.h), as ss does.

#include <QApplication>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "TimedCaptures.h"
#include "WatchedApplication.h"

namespace {

namespace bench = kv::bench;
using bench::Median;
using bench::TimedCaptures;

// The ticks measured after the first: about as many seconds of watch mode.
constexpr int kSteadyTicks = 8;

struct Figures {
  TimedCaptures::Tick first;  // "ON": the lists filled
  std::vector<TimedCaptures::Tick> steady;
  std::vector<double> ss;  // ms, one run after each steady tick
  size_t ssRows = 0;       // what ss listed
  std::string error;

  double Steady(double (TimedCaptures::Tick::*part)() const) const {
    std::vector<double> values;
    for (const auto& tick : steady) values.push_back((tick.*part)());
    return Median(values);
  }
};

// The lines ss prints for the sockets we list, header excepted; -1 when it
// fails.
long SsRows(const std::string& ss, const std::string& directory) {
  const std::string path = directory + "/ss.txt";
  std::ofstream(path).close();
  if (bench::TimeProgram(bench::SsListingWhatWeList(ss), path.c_str()) < 0) return -1;
  std::ifstream in(path);
  long lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines - 1;
}

Figures Measure(size_t connections, const std::string& ss) {
  Figures figures;
  bench::RunWatchedApplication(
      connections,
      [&](bench::WatchedApplication& app) {
        const long ssRows = SsRows(ss, app.temp);
        if (ssRows != static_cast<long>(connections)) {
          figures.error = "ss listed " + std::to_string(ssRows) + " connections";
          return;
        }
        figures.ssRows = static_cast<size_t>(ssRows);
        bench::Watch(
            app, connections,
            [&](const TimedCaptures::Tick& tick) {
              if (app.timed.ticks.size() == 1) {
                figures.first = tick;
                return true;
              }
              figures.steady.push_back(tick);
              // The reference between two ticks, on a machine as quiet as ours.
              figures.ss.push_back(bench::TimeProgram(bench::SsListingWhatWeList(ss), "/dev/null"));
              return figures.steady.size() < kSteadyTicks;
            },
            120000, &figures.error);
      },
      &figures.error);
  for (const double ms : figures.ss) {
    if (ms < 0 && figures.error.empty()) figures.error = "ss failed";
  }
  return figures;
}

void Report(size_t connections, const Figures& f) {
  const double ss = Median(f.ss);
  const double steady = f.Steady(&TimedCaptures::Tick::TotalMs);
  printf("%6zu connections, 100 holders (ss lists %zu):\n", connections, f.ssRows);
  printf(
      "  watch tick, same rows   %8.1f ms  (helper %7.1f + report, pass, rows %7.1f + paint "
      "%5.1f)   ss -tanp %7.1f ms   ratio %.2f\n",
      steady, f.Steady(&TimedCaptures::Tick::CaptureMs), f.Steady(&TimedCaptures::Tick::PassMs),
      f.Steady(&TimedCaptures::Tick::PaintMs), ss, steady / ss);
  printf(
      "  first tick, lists filled %7.1f ms  (helper %7.1f + report, pass, rows %7.1f + paint "
      "%5.1f)   ss -tanp %7.1f ms   ratio %.2f\n",
      f.first.TotalMs(), f.first.CaptureMs(), f.first.PassMs(), f.first.PaintMs(), ss,
      f.first.TotalMs() / ss);
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::WatchBenchMachine machine("verify_bench");
  if (!machine.ok()) return 0;
  QApplication app(argc, argv);
  const std::string& ss = machine.Ss();

  printf(
      "whole watch tick (real helper, /proc, report, pass, rows painted on Xvfb) beside "
      "ss -tanp, medians of %d ticks\n",
      kSteadyTicks);
  std::vector<double> steady;
  for (const size_t connections : {size_t{1000}, size_t{10000}, size_t{30000}}) {
    const Figures figures = Measure(connections, ss);
    if (!figures.error.empty()) {
      fprintf(stderr, "verify_bench at %zu connections: %s\n", connections, figures.error.c_str());
      return 1;
    }
    Report(connections, figures);
    steady.push_back(figures.Steady(&TimedCaptures::Tick::TotalMs));
  }
  printf(
      "growth of the watch tick: 1,000 to 10,000 x%.1f (linear x10), 10,000 to 30,000 x%.1f "
      "(linear x3)\n",
      steady[1] / steady[0], steady[2] / steady[1]);
  return 0;
}
