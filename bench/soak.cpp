// Soak: the whole application (offscreen) in watch mode for a given time,
// inside a client host of its own, while programs of that host connect to a
// server host and disconnect again without pause: 20 connections held, one
// replaced every 50 ms. Memory (VmRSS), open file handles and the time of
// each watch tick (from the start of its capture by the real helper until
// the window has drawn what the pass found) are shown at the start (after a
// warm-up minute) beside the end, with the ratio; and whether a tick was ever
// skipped for more than one in a row.
//
//   soak MINUTES      (or SOAK_MINUTES; `make soak` gives 10)
//
// Without a duration it says so and does nothing, so a run of every
// benchmark does not wait for it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"

#if __has_include("support/Netns.h")
#include "TimedCaptures.h"
#include "app/LiveApplication.h"
#include "monitor/CaptureRunner.h"
#include "support/CaptureScope.h"
#include "support/Controls.h"
#include "support/EventLoop.h"
#include "support/TempDir.h"
#include "ui/FindControl.h"
#include "ui/Form1.h"

using kv::ui::FindControl;
using namespace kv::test::controls;
#define KV_HAVE_TEST_HOSTS 1
#endif

namespace {

using Clock = kv::bench::Clock;
namespace bench = kv::bench;

constexpr int kServicePort = 7000;
constexpr int kHeldConnections = 20;
constexpr long kReplaceEveryMs = 50;
constexpr int kTickMs = 1000;

// Minutes from the first argument or SOAK_MINUTES; 0 when neither gives one.
double Minutes(int argc, char** argv) {
  const char* given = argc > 1 ? argv[1] : std::getenv("SOAK_MINUTES");
  return given != nullptr ? std::atof(given) : 0;
}

long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

long OpenHandles() {
  std::error_code error;
  long count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

#ifdef KV_HAVE_TEST_HOSTS

sockaddr_in ServiceAddress(const std::string& dotted) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kServicePort);
  inet_pton(AF_INET, dotted.c_str(), &address.sin_addr);
  return address;
}

// The server host's service: accepts, and closes each connection when its
// client does. System calls only, as in every forked child here.
int Serve(sockaddr_in address) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 128) != 0) {
    return 1;
  }
  constexpr int kMost = 256;
  pollfd fds[kMost + 1];
  int count = 0;
  fds[0] = {listener, POLLIN, 0};
  for (;;) {
    if (poll(fds, static_cast<nfds_t>(count + 1), -1) < 0) continue;
    for (int i = count; i >= 1; --i) {
      char buffer[256];
      if (fds[i].revents != 0 && read(fds[i].fd, buffer, sizeof buffer) <= 0) {
        close(fds[i].fd);
        fds[i] = fds[count--];
      }
    }
    if ((fds[0].revents & POLLIN) != 0) {
      const int fd = accept(listener, nullptr, nullptr);
      if (fd >= 0 && count < kMost) {
        fds[++count] = {fd, POLLIN, 0};
      } else if (fd >= 0) {
        close(fd);
      }
    }
  }
}

// The client host's programs: holds kHeldConnections connections and
// replaces the oldest every kReplaceEveryMs.
int Churn(sockaddr_in address) {
  int held[kHeldConnections];
  for (int& fd : held) fd = -1;
  const timespec pause{0, kReplaceEveryMs * 1000000};
  for (int next = 0;; next = (next + 1) % kHeldConnections) {
    if (held[next] >= 0) close(held[next]);
    held[next] = socket(AF_INET, SOCK_STREAM, 0);
    if (held[next] >= 0 &&
        connect(held[next], reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(held[next]);
      held[next] = -1;
    }
    nanosleep(&pause, nullptr);
  }
}

// Watch passes as the watch timer runs them: each from the start of its
// capture (the real helper) until the window has drawn what the pass found
// (TimedCaptures.h). A tick that falls due while a capture or a pass is on
// its way is skipped: the ticks skipped in a row are read off the time
// between the starts of two passes.
class PassRecorder {
 public:
  struct Pass {
    double at = 0;  // seconds since the start
    double ms = 0;
  };

  explicit PassRecorder(bench::TimedCaptures& captures) : start_(Clock::now()) {
    captures.onStart = [this] { Begin(); };
    captures.onTick = [this](const bench::TimedCaptures::Tick& tick) { End(tick); };
  }

  std::vector<Pass> passes;
  int skipped = 0;
  int longestSkippedRun = 0;

 private:
  void Begin() {
    const Clock::time_point now = Clock::now();
    if (began_) {
      const long ticks = std::lround(bench::Milliseconds(now - begin_) / kTickMs);
      const int run = static_cast<int>(std::max(0L, ticks - 1));
      skipped += run;
      longestSkippedRun = std::max(longestSkippedRun, run);
    }
    began_ = true;
    begin_ = now;
  }
  void End(const bench::TimedCaptures::Tick& tick) {
    passes.push_back({bench::Milliseconds(tick.start - start_) / 1000, tick.TotalMs()});
  }

  Clock::time_point start_;
  Clock::time_point begin_;
  bool began_ = false;
};

struct Sample {
  double at = 0;  // seconds since the start
  long residentKb = 0;
  long handles = 0;
};

struct Window {
  double from = 0;
  double to = 0;
};

double MedianOf(const std::vector<Sample>& samples, Window window, long Sample::*field) {
  std::vector<double> values;
  for (const Sample& s : samples) {
    if (s.at >= window.from && s.at < window.to) values.push_back(static_cast<double>(s.*field));
  }
  return values.empty() ? -1 : bench::Median(values);
}

// Median and longest pass of a window.
std::pair<double, double> PassTimes(const std::vector<PassRecorder::Pass>& passes, Window window) {
  std::vector<double> times;
  for (const auto& pass : passes) {
    if (pass.at >= window.from && pass.at < window.to) times.push_back(pass.ms);
  }
  if (times.empty()) return {-1, -1};
  return {bench::Median(times), *std::max_element(times.begin(), times.end())};
}

void Row(const char* what, double start, double end) {
  printf("  %-22s %14.1f %14.1f %10.3f\n", what, start, end, start > 0 ? end / start : 0.0);
}

int Soak(double minutes) {
  std::string why;
  if (!kv::test::Netns::Available(&why)) {
    printf("soak: skipped, no test hosts here: %s\n", why.c_str());
    return 0;
  }
  kv::test::Netns net;
  const auto links = net.Chain({"client", "server"});
  if (!net.ok()) {
    fprintf(stderr, "soak: %s\n", net.error().c_str());
    return 1;
  }
  const sockaddr_in service = ServiceAddress(links[0].addressB);
  net.Fork("server", [&] { return Serve(service); });
  usleep(200000);  // the service listens before the first client calls
  net.Fork("client", [&] { return Churn(service); });

  kv::test::TempDir temp("kv soak");
  const kv::test::ScopedEnvironment variable("TEMP", temp.path().c_str());
  const double total = minutes * 60;
  const double warmUp = std::min(60.0, total / 3);
  const double span = std::min(60.0, (total - warmUp) / 2);
  const Window first{warmUp, warmUp + span};
  const Window last{total - span, total + 1};
  std::vector<Sample> samples;
  size_t passesShown = 0;
  double nextLine = 0;

  printf(
      "soak: %.1f min of watch mode in a client host; %d connections held, one replaced "
      "every %ld ms\n",
      minutes, kHeldConnections, kReplaceEveryMs);
  printf("  %6s %10s %8s %8s %14s %8s\n", "min", "VmRSS kB", "handles", "passes", "median pass ms",
         "skipped");
  int warnings = 0;
  const bool ran = kv::test::RunApplicationIn(net, "client", [&] {
    const auto helper = kv::monitor::MakeHelperCaptureRunner(KV_BINARY_DIR "/vantrel-netstat");
    bench::TimedCaptures timed(*helper);
    kv::test::LiveApplication live({.captures = &timed});
    kv::ui::Form1& form = live.Main();
    live.App().Start();
    kv::test::RunEventsUntil([&] { return !timed.ticks.empty(); }, 30000);  // the load step's
    PassRecorder recorder(timed);
    FindControl<QPushButton>(form, kWatchButton)->click();
    const Clock::time_point start = Clock::now();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
      const double at = bench::Milliseconds(Clock::now() - start) / 1000;
      samples.push_back({at, ResidentKilobytes(), OpenHandles()});
      if (at >= nextLine || at >= total) {
        nextLine += 60;
        std::vector<double> recent;
        for (size_t i = passesShown; i < recorder.passes.size(); ++i) {
          recent.push_back(recorder.passes[i].ms);
        }
        passesShown = recorder.passes.size();
        printf("  %6.1f %10ld %8ld %8zu %14.1f %8d\n", at / 60, samples.back().residentKb,
               samples.back().handles, recent.size(), recent.empty() ? 0.0 : bench::Median(recent),
               recorder.skipped);
        fflush(stdout);
      }
      if (at >= total) QApplication::quit();
    });
    sampler.start(1000);
    QApplication::exec();
    warnings = static_cast<int>(live.messages.shown.size());
    const int listed = FindControl<QListWidget>(form, kProgramList)->count();
    FindControl<QPushButton>(form, kWatchButton)
        ->click();  // "II"; the last capture helper finishes
    QTimer::singleShot(500, [] { QApplication::quit(); });
    QApplication::exec();

    const auto [startMedian, startLongest] = PassTimes(recorder.passes, first);
    const auto [endMedian, endLongest] = PassTimes(recorder.passes, last);
    const double startRss = MedianOf(samples, first, &Sample::residentKb);
    const double endRss = MedianOf(samples, last, &Sample::residentKb);
    const double startFds = MedianOf(samples, first, &Sample::handles);
    const double endFds = MedianOf(samples, last, &Sample::handles);
    printf("\n  %-22s %8.1f-%.1f min %8.1f-%.1f min %10s\n", "", first.from / 60, first.to / 60,
           last.from / 60, total / 60, "end/start");
    Row("VmRSS kB (median)", startRss, endRss);
    Row("open handles (median)", startFds, endFds);
    Row("pass ms (median)", startMedian, endMedian);
    Row("pass ms (longest)", startLongest, endLongest);
    printf("  passes: %zu; ticks skipped: %d; most skipped in a row: %d (aim: at most 1)\n",
           recorder.passes.size(), recorder.skipped, recorder.longestSkippedRun);
    const bool flat = endRss <= startRss * 1.05 && endFds <= startFds * 1.05;
    printf("  memory and handles flat within 5%%: %s\n", flat ? "yes" : "NO");
    printf("  connections listed by the last pass: %d\n", listed);
  });
  if (!ran) {
    fprintf(stderr, "soak: %s\n", net.error().c_str());
    return 1;
  }
  if (warnings > 0) printf("  message boxes shown: %d (none expected)\n", warnings);
  return 0;
}

#endif

}  // namespace

int main(int argc, char** argv) {
  // The client host's connections, not the churning servers' (namespaces
  // of this machine too).
  kv::test::CaptureOwnNamespaceOnly();
  const double minutes = Minutes(argc, argv);
  if (minutes <= 0) {
    printf("soak: no duration given (soak MINUTES, or SOAK_MINUTES); `make soak` runs it\n");
    return 0;
  }
#ifndef KV_HAVE_TEST_HOSTS
  printf("soak: skipped, built without the test support (network namespaces)\n");
  return 0;
#else
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return Soak(minutes);
#endif
}
