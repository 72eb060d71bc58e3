// Events: whether the kernel-events helper (vantrel-events) keeps up with a
// flood of connections, what following them costs beside bpftrace on the
// same tracepoint under the same load, and what the events cost the window
// program.
//
//  1. Refused connection attempts made in a test host, 5,000 a second for
//     10 s: the attempts made beside the connect and refused lines the
//     helper wrote for that host, and the events it said it lost. Goal:
//     every attempt reported, none lost.
//  2. Processor time per 1,000 events under that load: the helper's process
//     (/proc/PID/stat) and its socket program in the kernel (run time with
//     kernel.bpf_stats_enabled), beside bpftrace on
//     tracepoint:sock:inet_sock_set_state printing each event, and counting
//     them in a map, under the same load. Goal: ours / bpftrace printing at
//     most 1.0.
//  3. The whole application in watch mode on an X server (Xvfb), in a test
//     host where 500 attempts a second are refused (1,000 events a second):
//     its own processor time with the helper's events beside without them,
//     runs interleaved. Goal: at most 10 % more.
//  4. Start-up: whether the helper was started only after the window's first
//     frame.
//
// Without root, kernel type information or a helper that can load its
// programs here, it says why and ends with status 0.
//
//   events_bench            every part
//   events_bench flood      1 and 2 alone
//   events_bench watch      3 and 4 alone

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "BenchSupport.h"
#include "core/EventProtocol.h"

#if __has_include("support/Netns.h")
#include "BpfPrograms.h"
#include "ChildOutput.h"
#include "CountedEvents.h"
#include "ProcessCpu.h"
#include "RefusedAttempts.h"
#include "app/LiveApplication.h"
#include "support/CaptureScope.h"
#include "support/Controls.h"
#include "support/TempDir.h"
#include "support/XServer.h"
#include "ui/FindControl.h"
#include "ui/Form1.h"

using kv::ui::FindControl;
using namespace kv::test::controls;
#define KV_HAVE_TEST_HOSTS 1
#endif

namespace {

#ifdef KV_HAVE_TEST_HOSTS

using Clock = kv::bench::Clock;
namespace bench = kv::bench;
using kv::core::KernelEvent;

constexpr const char* kHelper = KV_BINARY_DIR "/vantrel-events";
constexpr const char* kSocketProgram = "on_state_change";
constexpr double kFloodPerSecond = 5000;
constexpr double kFloodSeconds = 10;
constexpr int kFloodProcesses = 2;
constexpr double kWatchPerSecond = 500;
constexpr double kWatchSeconds = 12;
constexpr int kWatchPairs = 2;
constexpr int kWarmUpMs = 2000;
constexpr int kAttemptsLookMs = 250;
constexpr double kMostMoreWithEvents = 1.10;

double Seconds(Clock::duration d) { return bench::Milliseconds(d) / 1000; }

// What the helper wrote, read as the program reads it: every event line,
// and the connects made from the load's host and their refusals apart.
class HelperTally {
 public:
  explicit HelperTally(uint32_t netns) : netns_(netns) {}

  void Take(std::string_view data) {
    std::vector<KernelEvent> events;
    std::string error;
    if (!reader_.Feed(data, &events, &error) && error_.empty()) error_ = error;
    for (const KernelEvent& event : events) {
      ++lines;
      if (event.kind == KernelEvent::Kind::Connect && event.netns == netns_) {
        cookies_.insert(event.cookie);
        ++connects;
      } else if (event.kind == KernelEvent::Kind::Refused && cookies_.count(event.cookie) != 0) {
        ++refused;
      } else if (event.kind == KernelEvent::Kind::Lost) {
        lost = event.lostTotal;
      }
    }
  }
  bool Started() const { return reader_.Started(); }
  const std::string& Error() const { return error_; }

  uint64_t lines = 0;
  uint64_t connects = 0;
  uint64_t refused = 0;
  uint64_t lost = 0;

 private:
  uint32_t netns_;
  kv::core::KernelEventReader reader_;
  std::unordered_set<uint64_t> cookies_;
  std::string error_;
};

// What a tool following the kernel's connections cost while a load ran.
struct Cost {
  uint64_t made = 0;   // attempts
  double seconds = 0;  // from the load's start until the tool had told it
  uint64_t lines = 0;  // event lines it wrote meanwhile
  bench::CpuTime process;
  bool kernelKnown = false;
  double socketNs = 0;  // its program on the socket tracepoint
  double socketRuns = 0;
  double otherNs = 0;  // its other programs (exec, fork)
  double otherRuns = 0;

  // What it was given: its lines, or its program's runs when it writes none.
  double Events() const { return lines > 0 ? static_cast<double>(lines) : socketRuns; }
  double ProcessPerThousand() const { return Events() > 0 ? process.Total() / Events() * 1000 : 0; }
  double KernelPerThousand() const {
    return socketRuns > 0 ? socketNs / 1e6 / socketRuns * 1000 : 0;
  }
  double TotalPerThousand() const { return ProcessPerThousand() + KernelPerThousand(); }
};

// Makes the flood of refused attempts while the tool's output is read, and
// what the tool cost from the load's start until told() holds or its lines
// stop coming. socketProgram names its program on the socket tracepoint
// (nullptr: every program it holds is).
Cost UnderFlood(bench::ChildOutput& tool, const uint64_t& lines, bench::RefusedAttempts& attempts,
                const std::function<bool(uint64_t made)>& told, const char* socketProgram) {
  Cost cost;
  const pid_t pid = tool.Pid();
  const std::vector<unsigned> programs = bench::ProgramsHeldBy(pid);
  const auto programsBefore = bench::ProgramStats(programs);
  const bench::CpuTime before = bench::ReadProcessStat(pid).cpu;
  const uint64_t linesBefore = lines;
  const Clock::time_point start = Clock::now();
  if (!attempts.Start(kFloodPerSecond, kFloodSeconds, kFloodProcesses)) return cost;
  while (attempts.Running()) tool.Pump(50);
  // The rest of the load's lines; fewer than 10 in half a second is the end.
  uint64_t seen = lines;
  Clock::time_point lastLines = Clock::now();
  tool.PumpUntil(
      [&] {
        if (lines >= seen + 10) {
          seen = lines;
          lastLines = Clock::now();
        }
        return told(attempts.Made()) || Clock::now() - lastLines > std::chrono::milliseconds(500);
      },
      10000);
  cost.seconds = Seconds(Clock::now() - start);
  cost.process = bench::ReadProcessStat(pid).cpu - before;
  for (const auto& [id, runs] : bench::RunsBetween(programsBefore, bench::ProgramStats(programs))) {
    cost.kernelKnown = true;
    const bool socket = socketProgram == nullptr || runs.name == socketProgram;
    (socket ? cost.socketNs : cost.otherNs) += runs.runNs;
    (socket ? cost.socketRuns : cost.otherRuns) += runs.runs;
  }
  cost.lines = lines - linesBefore;
  cost.made = attempts.Wait();
  return cost;
}

void CostRow(const char* who, const Cost& cost) {
  if (cost.made == 0) {
    printf("  %-26s no figures: the load could not be made\n", who);
    return;
  }
  printf("  %-26s %10.0f %9.2f (%5.2f + %5.2f) ", who, cost.Events(), cost.ProcessPerThousand(),
         cost.Events() > 0 ? cost.process.user / cost.Events() * 1000 : 0.0,
         cost.Events() > 0 ? cost.process.system / cost.Events() * 1000 : 0.0);
  if (cost.kernelKnown) {
    printf("%10.0f %9.3f %9.2f\n", cost.socketRuns, cost.KernelPerThousand(),
           cost.TotalPerThousand());
  } else {
    printf("%10s %9s %9.2f (process only)\n", "-", "-", cost.ProcessPerThousand());
  }
}

void Ratio(const char* what, const Cost& ours, const Cost& theirs, const char* goal) {
  if (ours.made == 0 || theirs.made == 0 || theirs.TotalPerThousand() <= 0) return;
  printf("  %s: %.2f%s\n", what, ours.TotalPerThousand() / theirs.TotalPerThousand(), goal);
}

// What a program wrote on its standard error, without the last line's end;
// otherwise when it wrote nothing.
std::string Said(std::string text, const char* otherwise) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.empty() ? otherwise : text;
}

// Tracefs where bpftrace looks for it, mounted for the run when missing.
class Tracefs {
 public:
  static constexpr const char* kPath = "/sys/kernel/tracing";
  Tracefs() {
    if (std::filesystem::exists(std::string(kPath) + "/events")) return;
    mounted_ = mount("tracefs", kPath, "tracefs", 0, nullptr) == 0;
    if (mounted_) printf("  (tracefs was not mounted: mounted at %s for bpftrace)\n", kPath);
  }
  ~Tracefs() {
    if (mounted_) umount(kPath);
  }
  Tracefs(const Tracefs&) = delete;
  Tracefs& operator=(const Tracefs&) = delete;

 private:
  bool mounted_ = false;
};

// bpftrace with script attached to the socket tracepoint under the flood;
// nullopt (and why, printed) when it cannot attach here.
std::optional<Cost> Bpftrace(const std::string& bpftrace, const std::string& script,
                             bench::RefusedAttempts& attempts) {
  uint64_t lines = 0;
  std::string pending;
  bool attaching = false;
  bench::ChildOutput tool;
  const auto take = [&](std::string_view data) {
    pending.append(data);
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      if (attaching) {
        ++lines;
      } else {
        attaching = pending.compare(0, 9, "Attaching") == 0;
      }
    }
  };
  if (!tool.Start({bpftrace, "-e", script}, take)) {
    printf("  bpftrace cannot be started\n");
    return std::nullopt;
  }
  // It says "Attaching 1 probe..." just before it attaches.
  if (!tool.PumpUntil([&] { return attaching && !bench::ProgramsHeldBy(tool.Pid()).empty(); },
                      30000)) {
    printf("  bpftrace did not attach: %s\n", Said(tool.Errors(), "no reason given").c_str());
    return std::nullopt;
  }
  const Cost cost = UnderFlood(
      tool, lines, attempts, [&](uint64_t made) { return lines >= 2 * made; }, nullptr);
  tool.Stop(SIGINT);
  return cost;
}

// 1: whether the helper told of every attempt of the flood.
void ReportFollowing(const Cost& ours, const HelperTally& tally) {
  const double rate = ours.made / kFloodSeconds;
  printf("1. refused attempts in a test host, goal %.0f a second for %.0f s, none lost\n",
         kFloodPerSecond, kFloodSeconds);
  printf("  made %llu: %.0f a second (goal %.0f)\n", static_cast<unsigned long long>(ours.made),
         rate, kFloodPerSecond);
  printf("  reported %llu connect and %llu refused lines (%.1f %% and %.1f %%); lost %llu\n",
         static_cast<unsigned long long>(tally.connects),
         static_cast<unsigned long long>(tally.refused),
         ours.made > 0 ? 100.0 * tally.connects / ours.made : 0.0,
         ours.made > 0 ? 100.0 * tally.refused / ours.made : 0.0,
         static_cast<unsigned long long>(tally.lost));
  if (!tally.Error().empty()) {
    printf("  the helper's output cannot be read: %s\n", tally.Error().c_str());
  }
  const bool met = rate >= kFloodPerSecond * 0.99 && tally.connects == ours.made &&
                   tally.refused == ours.made && tally.lost == 0;
  printf("  goal met: %s\n", met ? "yes" : "NO");
}

// 2: the helper's cost beside bpftrace's under the same flood.
void CompareWithBpftrace(const Cost& ours, bench::RefusedAttempts& attempts) {
  const std::string bpftrace = bench::FindProgram({"/usr/bin/bpftrace", "/usr/sbin/bpftrace"});
  std::optional<Tracefs> tracefs;
  if (!bpftrace.empty()) tracefs.emplace();
  printf("2. processor time per 1,000 events under that load (goal: ours / bpftrace <= 1.0)\n");
  printf("  %-26s %10s %9s %15s %10s %9s %9s\n", "", "events", "process", "(user + sys)", "hits",
         "kernel", "total");
  printf("  %-26s %10s %9s %15s %10s %9s %9s\n", "", "", "ms/1k", "ms/1k", "", "ms/1k", "ms/1k");
  CostRow("vantrel-events", ours);
  if (ours.otherRuns > 0) {
    printf("  %-26s its exec and fork programs: %.1f ms in the kernel for %.0f runs\n", "",
           ours.otherNs / 1e6, ours.otherRuns);
  }
  if (bpftrace.empty()) {
    printf("  bpftrace: not installed (scripts/install-deps.sh installs it): ours alone\n");
    return;
  }
  const auto printing = Bpftrace(bpftrace,
                                 "tracepoint:sock:inet_sock_set_state { printf(\"%s %d %s:%d "
                                 "%s:%d %d %d\\n\", comm, pid, ntop(args->saddr), args->sport, "
                                 "ntop(args->daddr), args->dport, args->oldstate, "
                                 "args->newstate); }",
                                 attempts);
  if (printing) CostRow("bpftrace, printing each", *printing);
  const auto counting =
      Bpftrace(bpftrace, "tracepoint:sock:inet_sock_set_state { @events = count(); }", attempts);
  if (counting) CostRow("bpftrace, counting in a map", *counting);
  if (printing) Ratio("vantrel-events / bpftrace printing", ours, *printing, " (goal <= 1.0)");
  if (counting) Ratio("vantrel-events / bpftrace counting", ours, *counting, "");
}

// 1 and 2: the helper under the flood, then bpftrace under the same flood.
// False when the helper cannot follow connections here (it says why).
bool Flood(kv::test::Netns& net, const std::string& target, uint32_t netns) {
  bench::RefusedAttempts attempts(net, "client", target);
  HelperTally tally(netns);
  bench::ChildOutput helper;
  if (!helper.Start({kHelper}, [&](std::string_view data) { tally.Take(data); }) ||
      !helper.PumpUntil([&] { return tally.Started(); }, 30000)) {
    helper.Stop();
    printf("events_bench: skipped, the helper cannot follow connections here: %s\n",
           Said(helper.Errors(), "it wrote no heading").c_str());
    return false;
  }
  const bench::BpfStatsOn stats;
  if (!stats.ok()) printf("  (kernel.bpf_stats_enabled cannot be set: no kernel figures)\n");
  const Cost ours = UnderFlood(
      helper, tally.lines, attempts,
      [&](uint64_t made) { return tally.connects >= made && tally.refused >= made; },
      kSocketProgram);
  siginfo_t info{};
  const bool ended =
      waitid(P_PID, static_cast<id_t>(helper.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid != 0;
  helper.Stop();
  ReportFollowing(ours, tally);
  if (ended) printf("  the helper ended during the load: %s\n", Said(helper.Errors(), "").c_str());
  CompareWithBpftrace(ours, attempts);
  return true;
}

// 3 and 4: the window program watching while the attempts are refused.
struct WatchRun {
  bool events = false;
  double seconds = 0;
  uint64_t handed = 0;  // events the program was handed
  bench::CpuTime own;
  bench::CpuTime helpers;  // the capture helpers reaped, and the events helper
  bench::CpuTime xServer;
  std::string failure;
  bool painted = false;
  bool helperAtFirstFrame = false;
  bool helperAfterStart = false;
};

// Runs the event loop for ms, or until done() holds (looked at every
// checkMs).
bool RunFor(
    int ms, const std::function<bool()>& done = [] { return false; }, int checkMs = 20) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  check.start(checkMs);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

// Whether the events helper already ran when the window's first frame was
// drawn.
class FirstFrame : public QObject {
 public:
  explicit FirstFrame(QWidget* window) { window->installEventFilter(this); }
  bool painted = false;
  bool helperRan = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (!painted && event->type() == QEvent::Paint) {
      painted = true;
      helperRan = bench::ChildNamed("vantrel-events") > 0;
    }
    return false;
  }
};

bench::CpuTime ProcessCpu(pid_t pid) {
  return pid > 0 ? bench::ReadProcessStat(pid).cpu : bench::CpuTime{};
}

WatchRun Watch(kv::test::Netns& net, const std::string& target, bool withEvents) {
  WatchRun run;
  run.events = withEvents;
  kv::test::TempDir temp("kv events bench");
  const kv::test::ScopedEnvironment variable("TEMP", temp.path().c_str());
  std::optional<bench::CountedEvents> events;
  if (withEvents) events.emplace(kv::monitor::MakeHelperEventSource(kHelper));
  const bool ran = kv::test::RunApplicationIn(net, "client", [&] {
    kv::test::LiveApplication live({.events = events ? &*events : nullptr});
    const FirstFrame firstFrame(&live.Main());
    live.App().Start();
    run.painted = firstFrame.painted;
    run.helperAtFirstFrame = firstFrame.helperRan;
    run.helperAfterStart = bench::ChildNamed("vantrel-events") > 0;
    if (events &&
        !RunFor(15000, [&] { return events->Following() || !events->Failure().empty(); })) {
      run.failure = "the helper did not start following";
    }
    if (events && !events->Failure().empty()) run.failure = events->Failure();
    if (!run.failure.empty()) return;
    auto* watch = FindControl<QPushButton>(live.Main(), kWatchButton);
    watch->click();  // "ON"
    RunFor(kWarmUpMs);
    bench::RefusedAttempts attempts(net, "client", target);
    const pid_t helper = bench::ChildNamed("vantrel-events");
    const pid_t xServer = bench::ChildNamed("Xvfb");
    const bench::CpuTime own = bench::CpuTimeOf(RUSAGE_SELF);
    const bench::CpuTime reaped = bench::CpuTimeOf(RUSAGE_CHILDREN);
    const bench::CpuTime helperBefore = ProcessCpu(helper);
    const bench::CpuTime xBefore = ProcessCpu(xServer);
    const uint64_t handed = events ? events->Count() : 0;
    const Clock::time_point start = Clock::now();
    if (!attempts.Start(kWatchPerSecond, kWatchSeconds, 1)) {
      run.failure = "the attempts cannot be made: " + net.error();
      return;
    }
    // Whether the attempts are over is looked at seldom: each look wakes
    // this process, whose processor time is the window program's measure.
    RunFor(
        static_cast<int>(kWatchSeconds * 1000) + 5000, [&] { return !attempts.Running(); },
        kAttemptsLookMs);
    // Taken before the attempts' processes are reaped into the children's account.
    run.seconds = Seconds(Clock::now() - start);
    run.own = bench::CpuTimeOf(RUSAGE_SELF) - own;
    const bench::CpuTime helperTime = ProcessCpu(helper) - helperBefore;
    const bench::CpuTime captures = bench::CpuTimeOf(RUSAGE_CHILDREN) - reaped;
    run.helpers = helperTime + captures;
    run.xServer = ProcessCpu(xServer) - xBefore;
    run.handed = (events ? events->Count() : 0) - handed;
    attempts.Wait();
    watch->click();  // "II"
    FindControl<QTimer>(live.Main(), kWatchTimer)->stop();
    RunFor(15000, [&] { return !live.Captures().Running(); });
  });
  if (!ran) run.failure = "cannot run in the test host: " + net.error();
  return run;
}

double PercentOfACore(const bench::CpuTime& cpu, double seconds) {
  return seconds > 0 ? cpu.Total() / seconds / 10 : 0;
}

void WatchCost(kv::test::Netns& net, const std::string& target, const std::string& display) {
  printf(
      "3. the window program in watch mode on %s, %.0f attempts a second refused in its host "
      "(goal: with events at most %.0f %% more processor time)\n",
      display.c_str(), kWatchPerSecond, (kMostMoreWithEvents - 1) * 100);
  printf("  %-12s %8s %10s %14s %10s\n", "", "seconds", "events/s", "own % of core", "helpers %");
  std::vector<WatchRun> runs;
  for (int pair = 0; pair < kWatchPairs; ++pair) {
    for (const bool withEvents : {true, false}) {
      const WatchRun run = Watch(net, target, withEvents);
      if (!run.failure.empty()) {
        printf("  %-12s %s\n", withEvents ? "events on" : "events off", run.failure.c_str());
        return;
      }
      printf("  %-12s %8.1f %10.0f %14.1f %10.1f   (X server %.1f %%)\n",
             withEvents ? "events on" : "events off", run.seconds, run.handed / run.seconds,
             PercentOfACore(run.own, run.seconds), PercentOfACore(run.helpers, run.seconds),
             PercentOfACore(run.xServer, run.seconds));
      runs.push_back(run);
    }
  }
  // Own, with helpers: ms a second, summed over the runs; and events a second.
  double on[2] = {0, 0};
  double off[2] = {0, 0};
  double eventsPerSecond = 0;
  for (const WatchRun& run : runs) {
    double* sum = run.events ? on : off;
    sum[0] += run.own.Total() / run.seconds;
    sum[1] += (run.own.Total() + run.helpers.Total()) / run.seconds;
    eventsPerSecond += run.handed / run.seconds;
  }
  if (off[0] > 0 && off[1] > 0) {
    printf("  own processor time, events on / off: %.2f (goal <= %.2f): %s\n", on[0] / off[0],
           kMostMoreWithEvents, on[0] / off[0] <= kMostMoreWithEvents ? "met" : "NOT met");
    printf("  with its helpers, events on / off:   %.2f\n", on[1] / off[1]);
  }
  if (eventsPerSecond > 0) {
    printf("  the events' own cost: %.2f ms per 1,000 (%.2f with the helper)\n",
           (on[0] - off[0]) / eventsPerSecond * 1000, (on[1] - off[1]) / eventsPerSecond * 1000);
  }
  const WatchRun& first = runs.front();
  printf("4. start-up: the events helper ");
  if (!first.painted) {
    printf("(no first frame was seen: nothing to say)\n");
  } else if (!first.helperAtFirstFrame && first.helperAfterStart) {
    printf("was started after the window's first frame, as it should be\n");
  } else {
    printf("was %s at the first frame\n", first.helperAtFirstFrame ? "RUNNING already" : "absent");
  }
}

uint32_t NamespaceOf(kv::test::Netns& net, const std::string& host) {
  struct stat file {};
  if (stat(("/run/netns/" + net.Name(host)).c_str(), &file) != 0) return 0;
  return static_cast<uint32_t>(file.st_ino);
}

int Run(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  if (!only.empty() && only != "flood" && only != "watch") {
    fprintf(stderr, "usage: events_bench [flood|watch]\n");
    return 2;
  }
  std::string why;
  if (!kv::test::Netns::Available(&why)) {
    printf("events_bench: skipped, no test hosts here: %s\n", why.c_str());
    return 0;
  }
  if (!std::filesystem::exists(kHelper)) {
    printf(
        "events_bench: skipped, vantrel-events is not built (it needs clang, bpftool, libbpf)\n");
    return 0;
  }
  kv::test::XServer x;
  const std::string display = x.Available() ? "Xvfb " + x.Display() : "the offscreen platform";
  if (x.Available()) {
    setenv("DISPLAY", x.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    printf("  (no X server: %s)\n", x.SkipReason().c_str());
  }
  QApplication app(argc, argv);
  kv::test::Netns net;
  // Nothing listens in the server: every attempt from the client is refused.
  const auto links = net.Chain({"client", "server"});
  if (!net.ok()) {
    fprintf(stderr, "events_bench: %s\n", net.error().c_str());
    return 1;
  }
  const std::string target = links[0].addressB;
  if (only != "watch" && !Flood(net, target, NamespaceOf(net, "client"))) return 0;
  if (only != "flood") WatchCost(net, target, display);
  return 0;
}

#endif

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
#ifndef KV_HAVE_TEST_HOSTS
  printf("events_bench: skipped, built without the test support (network namespaces)\n");
  return 0;
#else
  // The client host's connections, not the other test hosts' of this machine.
  kv::test::CaptureOwnNamespaceOnly();
  return Run(argc, argv);
#endif
}
