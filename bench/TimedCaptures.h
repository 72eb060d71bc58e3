#pragma once
// A watch tick as the program runs it, timed from inside the program: a
// capture runner that hands every capture to the runner the application
// would use (the real capture helper, or a stand-in) and notes for each one
//
//   start     the tick asked for a capture, its first step;
//   captured  the helper's end came back to the window's thread, with its
//             report read from the helper's output;
//   passed    the program's handling of it returned: the report parsed and
//             the verification pass run (off the window's thread), the rows
//             given to the lists, the verdict painted;
//   painted   the window's events that followed were handled, the lists
//             show every row the pass found (they are filled a slice at a
//             time across turns of the event loop: `shown`), and the X
//             server has drawn what they drew (QGuiApplication::sync: Qt's
//             events, then a round trip to the window system, then Qt's
//             events again).
//
// Nothing of the program is changed: the monitor talks to this runner as it
// talks to the helper's.

#include <QGuiApplication>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/CaptureState.h"
#include "monitor/CaptureRunner.h"

namespace kv::bench {

class TimedCaptures : public monitor::CaptureRunner {
 public:
  struct Tick {
    Clock::time_point start;
    Clock::time_point captured;
    Clock::time_point passed;
    Clock::time_point painted;
    bool ok = false;    // the capture came in
    std::string error;  // why not

    double CaptureMs() const { return Milliseconds(captured - start); }
    double PassMs() const { return Milliseconds(passed - captured); }
    double PaintMs() const { return Milliseconds(painted - passed); }
    double TotalMs() const { return Milliseconds(painted - start); }
  };

  explicit TimedCaptures(monitor::CaptureRunner& inner) : inner_(inner) {}

  void Start(const std::string& path, Done done) override {
    if (inner_.Running()) return;
    auto tick = std::make_shared<Tick>();
    tick->start = Clock::now();
    if (onStart) onStart();
    inner_.Start(path, [this, tick, done = std::move(done)](const core::CaptureOutcome& outcome) {
      tick->captured = Clock::now();
      tick->ok = outcome.ok;
      tick->error = outcome.error;
      if (onCaptured) onCaptured();
      done(outcome);
      tick->passed = Clock::now();
      // From the event loop, once it has taken up what the pass left to do.
      QTimer::singleShot(0, &context_, [this, tick] { AwaitShown(tick); });
    });
  }
  bool Running() const override { return inner_.Running(); }
  void Abandon() override { inner_.Abandon(); }

  // Every capture whose handling is done, in order.
  std::vector<Tick> ticks;
  // Whether the window shows all the pass found; when set, a tick's handling
  // ends only once it does.
  std::function<bool()> shown;
  // Called when a capture starts, when its end has come back (before the
  // program handles it), and when its handling is done.
  std::function<void()> onStart;
  std::function<void()> onCaptured;
  std::function<void(const Tick&)> onTick;

 private:
  // Looks again each millisecond, the event loop running meanwhile, until
  // the window shows it all; then lets it draw.
  void AwaitShown(const std::shared_ptr<Tick>& tick) {
    if (shown && !shown()) {
      QTimer::singleShot(1, &context_, [this, tick] { AwaitShown(tick); });
      return;
    }
    QGuiApplication::sync();
    tick->painted = Clock::now();
    ticks.push_back(*tick);
    if (onTick) onTick(ticks.back());
  }

  monitor::CaptureRunner& inner_;
  QObject context_;
};

}  // namespace kv::bench
