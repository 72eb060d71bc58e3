#pragma once
// Frees what a check leaves behind off the window's thread. A check of tens
// of thousands of connections replaces as many rows, report lines and
// endpoint texts each second, and freeing them one by one holds the window
// for milliseconds that no click should wait. Dispose hands an object over
// to a thread of its own, which destroys it; the window goes on at once.
//
// The thread starts with the first object handed over, so a start-up never
// waits for it; where no thread can be had, objects are destroyed where they
// are handed over, as they would have been without it. An object handed
// over must not refer to anything the window's thread goes on changing.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace kv::monitor {

class Disposer {
 public:
  Disposer() = default;
  // Destroys what is still waiting, then ends the thread.
  ~Disposer();
  Disposer(const Disposer&) = delete;
  Disposer& operator=(const Disposer&) = delete;

  template <typename T>
  void Dispose(T&& object) {
    Hand(std::make_shared<std::decay_t<T>>(std::forward<T>(object)));
  }

 private:
  void Hand(std::shared_ptr<void> object);
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::shared_ptr<void>> waiting_;
  bool ending_ = false;
  bool failed_ = false;  // no thread could be started: destroyed at once
  std::thread thread_;
};

}  // namespace kv::monitor
