#pragma once
// What the watch benchmarks (verify_bench, watch_cpu_bench) share: the
// machine they need, and the application as main() builds it, with the real
// capture helper, living in the client host of a table of external
// connections (ExternalConnections.h) with its window on a private X server,
// its watch ticks timed (TimedCaptures.h).

#include <stdlib.h>

#include <QApplication>
#include <QEventLoop>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string>

#include "BenchSupport.h"
#include "ExternalConnections.h"
#include "TimedCaptures.h"
#include "app/LiveApplication.h"
#include "monitor/CaptureRunner.h"
#include "support/CaptureScope.h"
#include "support/Controls.h"
#include "support/EventLoop.h"
#include "support/TempDir.h"
#include "support/XServer.h"
#include "ui/FindControl.h"
#include "ui/Form1.h"

namespace kv::bench {

// Test hosts (root), ss and an X server. Made before the QApplication: it
// points Qt at the X server (the xcb platform) and the capture helper at its
// own namespace alone, as ss reads only its own.
class WatchBenchMachine {
 public:
  // name: the benchmark's, for the line that says why it skips.
  explicit WatchBenchMachine(const char* name) {
    test::CaptureOwnNamespaceOnly();
    std::string why;
    ss_ = FindSs();
    if (!test::Netns::Available(&why)) {
      why = "no test hosts here: " + why;
    } else if (ss_.empty()) {
      why = "ss (iproute2) is not installed: nothing to compare with";
    } else if (!x_.Available()) {
      why = "no X server: " + x_.SkipReason();
    } else {
      setenv("DISPLAY", x_.Display().c_str(), 1);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      ok_ = true;
      return;
    }
    printf("%s: skipped, %s\n", name, why.c_str());
  }

  // False when the benchmark skips (it has said why).
  bool ok() const { return ok_; }
  const std::string& Ss() const { return ss_; }

 private:
  test::XServer x_;
  std::string ss_;
  bool ok_ = false;
};

// The application of one table, shown in the wide view (every list on
// screen), its load step's capture done, watch mode off.
struct WatchedApplication {
  TimedCaptures& timed;
  test::LiveApplication& live;
  ui::Form1& form;
  const std::string& temp;  // its TEMP directory
};

// Makes a table of connections (ExternalConnections.h) and runs fn with the
// application in its client host; false with *error when it could not.
inline bool RunWatchedApplication(size_t connections,
                                  const std::function<void(WatchedApplication&)>& fn,
                                  std::string* error) {
  ExternalConnections table(connections);
  if (!table.ok()) {
    *error = table.error();
    return false;
  }
  test::TempDir temp("kv watch bench");
  const test::ScopedEnvironment variable("TEMP", temp.path().c_str());
  bool loaded = false;
  const bool ran = test::RunApplicationIn(table.Net(), ExternalConnections::kClient, [&] {
    const auto helper = monitor::MakeHelperCaptureRunner(KV_BINARY_DIR "/vantrel-netstat");
    TimedCaptures timed(*helper);
    test::LiveApplication live({.captures = &timed});
    ui::Form1& form = live.Main();
    timed.shown = [&form] { return !form.FillingConnections(); };
    live.App().Start();
    // The load step's capture, which runs no pass.
    if (!test::RunEventsUntil([&] { return !timed.ticks.empty(); }, 30000)) return;
    loaded = true;
    ui::FindControl<QPushButton>(form, test::kWidthButton)->click();  // ">"
    QGuiApplication::sync();
    timed.ticks.clear();
    WatchedApplication app{timed, live, form, temp.path()};
    fn(app);
  });
  if (!ran) *error = table.Net().error();
  if (ran && !loaded) *error = "the load step's capture did not end";
  return ran && loaded;
}

// Clicks "ON" and runs the event loop, calling tick after each tick that
// listed every connection of the table, until it returns false; then clicks
// "II" and lets the capture on its way end. False with *error when a tick
// had no capture or listed another number of connections, or when the ticks
// did not end within timeoutMs.
inline bool Watch(WatchedApplication& app, size_t connections,
                  const std::function<bool(const TimedCaptures::Tick&)>& tick, int timeoutMs,
                  std::string* error) {
  QEventLoop loop;
  bool failed = false;
  app.timed.onTick = [&](const TimedCaptures::Tick& ended) {
    const int listed = ui::FindControl<QListWidget>(app.form, test::kRemoteList)->count();
    if (!ended.ok || listed != static_cast<int>(connections)) {
      *error = ended.ok ? "the window listed " + std::to_string(listed) + " connections"
                        : "no capture: " + ended.error;
      failed = true;
      loop.quit();
    } else if (!tick(ended)) {
      loop.quit();
    }
  };
  QTimer::singleShot(0, [&] {
    ui::FindControl<QPushButton>(app.form, test::kWatchButton)->click();  // "ON"
  });
  QTimer::singleShot(timeoutMs, &loop, [&] {
    *error = "watch mode did not run its ticks within " + std::to_string(timeoutMs) + " ms";
    failed = true;
    loop.quit();
  });
  loop.exec();
  app.timed.onTick = nullptr;
  ui::FindControl<QPushButton>(app.form, test::kWatchButton)->click();  // "II"
  test::RunEventsUntil([&] { return !app.timed.Running(); }, 20000);
  return !failed;
}

}  // namespace kv::bench
