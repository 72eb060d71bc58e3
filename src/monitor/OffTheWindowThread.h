#pragma once
// Work that takes a while, run on a thread of its own while the window goes
// on handling its events (clicks, paints, the watch's tick), so a large
// capture never holds the window. The caller gets the result as a plain
// call would give it; events handled meanwhile must not assume the work is
// done (the monitor skips ticks while a pass runs).

#include <QEventLoop>
#include <QMetaObject>
#include <optional>
#include <thread>
#include <utility>

#include "platform/Threads.h"

namespace kv::monitor {

// work's result. work runs on another thread: it may touch nothing the
// window's thread changes meanwhile. Where no thread can be had it runs here.
template <typename Work>
auto RunOffTheWindowThread(Work& work) -> decltype(work()) {
  std::optional<decltype(work())> result;
  QEventLoop loop;
  std::thread worker;
  const platform::Status started = platform::StartThread(&worker, [&] {
    result.emplace(work());
    // Queued: handled by this thread's loop, once it runs.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  if (!started) return work();
  // The loop may also end early, when the program is asked to quit; the
  // work is waited for all the same.
  loop.exec();
  worker.join();
  return std::move(*result);
}

}  // namespace kv::monitor
