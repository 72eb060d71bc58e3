#pragma once
// Whether the program has a capture it may give a verdict on. Only a fresh
// report of this run's own helper counts; anything else is "no data", shown
// as such and never as a colour.

#include <cstdint>
#include <memory>
#include <string>

#include "core/CaptureReport.h"

namespace kv::core {

// How the last capture helper run ended.
struct CaptureOutcome {
  bool ok = false;
  std::shared_ptr<const CaptureReport> report;  // when ok: what the helper reported, read
  std::string error;                            // when not ok: why, as the user should read it
  // When ok without a report: the helper's standard output, to be read by
  // the pass (off the window's thread: a large capture takes a while).
  std::shared_ptr<const std::string> output = nullptr;
};

class CaptureState {
 public:
  // A capture older than this is no longer the machine's present state: two
  // watch ticks.
  static constexpr int64_t kMaxAgeMs = 2000;

  // A helper run started at startedMs (a monotonic clock) ended with outcome.
  void Finished(const CaptureOutcome& outcome, int64_t startedMs);

  // The capture to verify at nowMs (ok, with its report or its output), or
  // nullptr and *reason.
  const CaptureOutcome* Usable(int64_t nowMs, std::string* reason) const;

  bool Fresh(int64_t nowMs) const;

 private:
  CaptureOutcome last_;
  bool finished_ = false;
  int64_t startedMs_ = 0;
};

}  // namespace kv::core
