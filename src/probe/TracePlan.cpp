#include "probe/TracePlan.h"

#include <algorithm>

namespace kv::probe {

TracePlan::TracePlan(uint32_t destination, int32_t maxHops)
    : maxHops_(std::max(maxHops, 0)),
      end_(destination == 0 ? std::min(maxHops_, 1) : maxHops_),
      finished_(maxHops_ == 0),
      hops_(static_cast<size_t>(maxHops_) + 1) {}

std::vector<int32_t> TracePlan::HopsToSend() {
  std::vector<int32_t> hops;
  while (!finished_ && sent_ < end_ && inFlight_ < kInFlight) {
    hops.push_back(++sent_);
    ++inFlight_;
  }
  return hops;
}

void TracePlan::Record(int32_t hop, const HopResult& result) {
  if (finished_ || hop < 1 || hop > sent_ || Known(hop)) return;
  hops_[static_cast<size_t>(hop)] = result;
  --inFlight_;
  if (result.last) end_ = std::min(end_, hop);
  while (!finished_ && shown_ < end_ && Known(shown_ + 1)) {
    const HopResult& next = *hops_[static_cast<size_t>(++shown_)];
    showable_.push_back(shown_);
    silentRun_ = next.outcome.status == EchoStatus::TimedOut && next.node == 0 ? silentRun_ + 1 : 0;
    if (next.last || silentRun_ >= kSilentTail || shown_ == end_) {
      finished_ = true;
      end_ = shown_;
    }
  }
}

std::vector<int32_t> TracePlan::TakeShowable() {
  std::vector<int32_t> taken;
  taken.swap(showable_);
  return taken;
}

}  // namespace kv::probe
