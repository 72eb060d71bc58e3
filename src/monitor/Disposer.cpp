/*
 * Hand queues each object under the mutex and wakes one thread, started by the first hand-over;
 * Run swaps the whole queue out and drops it with the lock released, and the destructor sets
 * ending_ and joins once the queue is empty.
 */
#include "monitor/Disposer.h"

#include "platform/Threads.h"

namespace kv::monitor {

Disposer::~Disposer() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void Disposer::Hand(std::shared_ptr<void> object) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_) {
      waiting_.push_back(std::move(object));
      // Only the first hand-over tries to start the thread; a failure stays in failed_, so every
      // later object is dropped in place.
      if (!thread_.joinable()) failed_ = !platform::StartThread(&thread_, [this] { Run(); });
      if (!failed_) {
        wake_.notify_one();
        return;
      }
      // The object just queued is taken back so that its reference is dropped below, after the
      // lock is released.
      object = std::move(waiting_.back());
      waiting_.clear();
    }
  }
  // No thread: the object goes here, outside the lock.
  object.reset();
}

void Disposer::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
    std::vector<std::shared_ptr<void>> taken;
    taken.swap(waiting_);
    const bool ending = ending_;
    // Dropped unlocked, so Hand never waits on a slow destructor.
    lock.unlock();
    taken.clear();
    lock.lock();
    if (ending && waiting_.empty()) return;
  }
}

}  // namespace kv::monitor
