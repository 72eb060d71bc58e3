#pragma once
// The order of a route trace, as plain rules without any waiting: which hops
// to probe now, and which rows can be shown. Many hops are probed at once,
// each answer is recorded as it comes, in any order, and the rows come out in
// hop order, each once it and every hop before it are known.
//
// The trace ends after the row of the first hop that ends it (the target's
// reply, a router with the target's address, an unreachable report, a request
// this machine refused to send), after kSilentTail consecutive hops without
// any answer, or after the row of the last hop allowed.

#include <cstdint>
#include <optional>
#include <vector>

#include "probe/EchoOutcome.h"

namespace kv::probe {

// What one hop of a route trace found.
struct HopResult {
  EchoOutcome outcome;
  uint32_t node = 0;  // the node to show for the hop; 0 when none answered
  bool last = false;  // the trace ends here (target reached, unreachable, refused)
};

class TracePlan {
 public:
  // Probes in flight at most, as tracers that probe many hops at once do.
  static constexpr int kInFlight = 16;
  // Consecutive hops without any answer that end the trace.
  static constexpr int kSilentTail = 5;

  // destination 0 (a target that could not be resolved) gives one hop.
  TracePlan(uint32_t destination, int32_t maxHops);

  // The hops to probe now, in order; each is returned once.
  std::vector<int32_t> HopsToSend();
  // Records what a hop found; hops already known, never sent, or past the
  // end are ignored.
  void Record(int32_t hop, const HopResult& result);
  // The hops whose rows can now be shown, in order; each is returned once.
  std::vector<int32_t> TakeShowable();
  const HopResult& ResultOf(int32_t hop) const {
    return hops_.at(static_cast<size_t>(hop)).value();
  }
  // True once the row of the last hop has been taken.
  bool Finished() const { return finished_; }

 private:
  bool Known(int32_t hop) const { return hops_[static_cast<size_t>(hop)].has_value(); }

  int32_t maxHops_;
  int32_t end_;       // no hop after this one is needed
  int32_t sent_ = 0;  // hops 1..sent_ were handed out
  int32_t inFlight_ = 0;
  int32_t shown_ = 0;  // hops 1..shown_ were taken
  int32_t silentRun_ = 0;
  bool finished_ = false;
  std::vector<std::optional<HopResult>> hops_;  // by hop number; [0] unused
  std::vector<int32_t> showable_;
};

}  // namespace kv::probe
