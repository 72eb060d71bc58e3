// Start-up: the time from starting the program to its window on screen,
// drawn, beside an empty Qt Widgets window of the same size started the same
// way in the same run; and the private memory each holds once idle.
//
// Both run on a private virtual X display (Xvfb, no window manager). A start
// is timed from just before the program is spawned to the moment its first
// top-level window is mapped and shows the window colour at a bare spot, as
// read back from the X server. Each figure is the median of 10 starts of
// each, interleaved (one of each a round, which goes first alternating),
// after one unmeasured start of each; after every start the program is
// killed and what it left running (its capture helper) is waited for, so
// that no start shares the processor with the last one's helper. The
// program starts offline (its start-up probe of 0.0.0.0 is never sent).
// Where test hosts can be made, it is also started with a reference host
// that drops echo requests, the start a user meets behind a firewall.
//
// Goals: offline, the window within 1.5x the empty window's time; idle
// private memory under 45 MB; behind the silent reference host, the window
// within 500 ms. The exit status is 1 when a goal is missed.
//
// Usage: startup_bench [PROGRAM]   (PROGRAM: another build of vantrel to time,
// for instance an older one; by default the one of this build)

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "support/Netns.h"
#include "support/RoutePath.h"
#include "support/TempDir.h"
#include "support/XServer.h"

namespace {

using kv::bench::Clock;
using kv::bench::Median;
using kv::bench::Milliseconds;
constexpr int kRuns = 10;
// Where both windows show their plain colour: a bare strip of the program's
// narrow window, between its buttons and the black panel (1000, 1680 twips).
constexpr int kSpotX = 67;
constexpr int kSpotY = 112;
constexpr unsigned long kWindowColour = 0xEFEFEF;

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

struct Start {
  pid_t pid = -1;
  double mappedMs = -1;  // the first top-level window mapped
  double drawnMs = -1;   // a top-level window mapped and drawn
};

// The children of this process (the X server, the test hosts' programs, the
// program timed) and, once a program is killed, its own children: this
// process is their subreaper.
std::set<pid_t> Children() {
  std::set<pid_t> children;
  std::istringstream list(
      kv::test::ReadWholeFile("/proc/self/task/" + std::to_string(getpid()) + "/children"));
  for (pid_t child = 0; list >> child;) children.insert(child);
  return children;
}

// The children there were before the last start.
std::set<pid_t> knownChildren;

std::vector<pid_t> Orphans() {
  std::vector<pid_t> orphans;
  for (const pid_t child : Children()) {
    if (knownChildren.count(child) == 0) orphans.push_back(child);
  }
  return orphans;
}

// Waits (at most 10 s, then kills) for what the stopped programs left
// running, the capture helper the program starts once its window is drawn,
// so that no start is timed beside the last one's helper.
void AwaitOrphans() {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  for (std::vector<pid_t> orphans = Orphans(); !orphans.empty(); orphans = Orphans()) {
    for (const pid_t orphan : orphans) {
      if (Clock::now() > deadline) kill(orphan, SIGKILL);
      waitpid(orphan, nullptr, WNOHANG);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Starts a program with spawn and watches the display for its window.
Start TimeToWindow(Display* display, const std::function<pid_t()>& spawn) {
  XSync(display, True);  // forget what happened before
  Start start;
  knownChildren = Children();
  const auto began = Clock::now();
  start.pid = spawn();
  if (start.pid <= 0) return start;
  const auto deadline = began + std::chrono::seconds(15);
  Window window = 0;
  while (Clock::now() < deadline && start.drawnMs < 0) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      // A window made again is mapped again: the latest one is watched.
      if (event.type == MapNotify && event.xmap.override_redirect == 0) {
        window = event.xmap.window;
        if (start.mappedMs < 0) start.mappedMs = Milliseconds(Clock::now() - began);
      }
    }
    if (window != 0) {
      if (XImage* image = XGetImage(display, window, kSpotX, kSpotY, 1, 1, AllPlanes, ZPixmap)) {
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        if (pixel == kWindowColour) start.drawnMs = Milliseconds(Clock::now() - began);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return start;
}

// Memory of a process from its smaps_rollup, in MB: private is every page
// mapped by it alone (pages of a library count as private only while no
// other process maps them), written the private pages it wrote to.
struct Memory {
  double privateMb = -1;
  double writtenMb = -1;
};

Memory MemoryOf(pid_t pid) {
  std::istringstream rollup(
      kv::test::ReadWholeFile("/proc/" + std::to_string(pid) + "/smaps_rollup"));
  double clean = 0;
  double dirty = 0;
  for (std::string line; std::getline(rollup, line);) {
    const auto value = [&] { return std::stod(line.substr(line.find(':') + 1)) / 1024; };
    if (line.rfind("Private_Clean:", 0) == 0) clean = value();
    if (line.rfind("Private_Dirty:", 0) == 0) dirty = value();
  }
  return {clean + dirty, dirty};
}

void Stop(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  AwaitOrphans();
}

struct Figures {
  std::vector<double> drawn;
  Memory memory;
};

// kRuns starts of each program, interleaved after one warm-up start each:
// one of each in every round, which goes first alternating from round to
// round, so neither always starts on the caches the other left. The memory
// of the last start of each after a second and a half idle.
bool Compare(Display* display, const std::function<pid_t()>& ours,
             const std::function<pid_t()>& reference, Figures* oursFigures,
             Figures* referenceFigures) {
  for (int run = 0; run <= kRuns; ++run) {
    using Program = std::pair<const std::function<pid_t()>*, Figures*>;
    const std::array<Program, 2> oursFirst{Program{&ours, oursFigures},
                                           Program{&reference, referenceFigures}};
    const std::array<Program, 2> referenceFirst{oursFirst[1], oursFirst[0]};
    for (const auto& [spawn, figures] : run % 2 == 0 ? oursFirst : referenceFirst) {
      const Start start = TimeToWindow(display, *spawn);
      if (start.drawnMs < 0) {
        fprintf(stderr, "no window was drawn within 15 s\n");
        if (start.pid > 0) Stop(start.pid);
        return false;
      }
      if (run > 0) figures->drawn.push_back(start.drawnMs);
      if (run == kRuns) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        figures->memory = MemoryOf(start.pid);
      }
      Stop(start.pid);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // What a killed program leaves running comes to this process (Stop).
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  kv::test::XServer x;
  if (!x.Available()) {
    fprintf(stderr, "skipped: %s\n", x.SkipReason().c_str());
    return 0;
  }
  Display* display = XOpenDisplay(x.Display().c_str());
  if (display == nullptr) {
    fprintf(stderr, "cannot open the display %s\n", x.Display().c_str());
    return 1;
  }
  XSetErrorHandler(IgnoreXErrors);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

  const kv::test::TempDir temp("kv start-up bench");
  const std::string vantrel = argc > 1 ? argv[1] : std::string(KV_BINARY_DIR) + "/vantrel";
  const std::string empty = std::string(KV_BINARY_DIR) + "/bench/reference/kv-empty-window";
  const std::vector<std::string> common{"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb",
                                        "TEMP=" + temp.path()};
  auto withCommon = [&](std::vector<std::string> extra) {
    extra.insert(extra.end(), common.begin(), common.end());
    return extra;
  };
  const auto ours = [&] {
    return kv::test::Spawn(vantrel, {}, withCommon({"KV_REFERENCE_HOST=0.0.0.0"}));
  };
  const auto reference = [&] { return kv::test::Spawn(empty, {}, withCommon({})); };

  Figures oursFigures;
  Figures referenceFigures;
  if (!Compare(display, ours, reference, &oursFigures, &referenceFigures)) return 1;
  const double a = Median(oursFigures.drawn);
  const double b = Median(referenceFigures.drawn);
  printf(
      "start-up to a drawn window, offline: vantrel %7.1f ms   empty Qt window %7.1f ms   "
      "ratio %.2fx (goal <= 1.50x)\n",
      a, b, a / b);
  printf(
      "idle private memory:                 vantrel %7.1f MB   empty Qt window %7.1f MB   "
      "(goal < 45 MB)\n",
      oursFigures.memory.privateMb, referenceFigures.memory.privateMb);
  printf("  of it written by the program:        vantrel %7.1f MB   empty Qt window %7.1f MB\n",
         oursFigures.memory.writtenMb, referenceFigures.memory.writtenMb);
  bool met = a / b <= 1.5 && oursFigures.memory.privateMb < 45;

  std::string why;
  if (!kv::test::Netns::Available(&why)) {
    printf("start-up behind a silent reference host: skipped (%s)\n", why.c_str());
  } else {
    // client ── target, the target dropping every echo request.
    kv::test::Netns net;
    const kv::test::RoutePath path = kv::test::BuildRoutePath(net, 0);
    if (!net.ok() || !kv::test::SilenceIcmp(net, "target")) {
      fprintf(stderr, "cannot make the test hosts: %s\n", net.error().c_str());
      return 1;
    }
    std::vector<std::string> command{"/usr/bin/env"};
    for (const std::string& e : withCommon({"KV_REFERENCE_HOST=" + path.targetAddress})) {
      command.push_back(e);
    }
    command.push_back(vantrel);
    std::vector<double> silent;
    std::vector<double> mapped;
    for (int run = 0; run < 5; ++run) {
      const Start start = TimeToWindow(display, [&] { return net.Spawn("client", command); });
      if (start.pid > 0) {
        net.Stop(start.pid);
        AwaitOrphans();
      }
      if (start.drawnMs < 0) {
        fprintf(stderr, "no window was drawn within 15 s\n");
        return 1;
      }
      silent.push_back(start.drawnMs);
      mapped.push_back(start.mappedMs);
    }
    const double s = Median(silent);
    printf(
        "start-up behind a silent reference host: mapped %7.1f ms   drawn %7.1f ms   "
        "(goal: drawn within 500 ms)\n",
        Median(mapped), s);
    met = met && s <= 500;
  }
  XCloseDisplay(display);
  printf("%s\n", met ? "goals met" : "GOAL MISSED");
  return met ? 0 : 1;
}
