#pragma once
// An event source that passes on what another gives and counts it, so a
// benchmark knows how many events the window program was handed.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "monitor/EventSource.h"

namespace kv::bench {

class CountedEvents : public monitor::EventSource {
 public:
  explicit CountedEvents(std::unique_ptr<monitor::EventSource> inner) : inner_(std::move(inner)) {}

  void Start(Events events, Failed failed) override {
    inner_->Start(
        [this, events = std::move(events)](std::vector<core::KernelEvent>&& batch) {
          count_ += batch.size();
          events(std::move(batch));
        },
        [this, failed = std::move(failed)](const std::string& reason) {
          failure_ = reason;
          failed(reason);
        });
  }
  bool Following() const override { return inner_->Following(); }
  void AskForHeldEvents() override { inner_->AskForHeldEvents(); }

  uint64_t Count() const { return count_; }
  // Why the source failed; empty while it has not.
  const std::string& Failure() const { return failure_; }

 private:
  std::unique_ptr<monitor::EventSource> inner_;
  uint64_t count_ = 0;
  std::string failure_;
};

}  // namespace kv::bench
