#include "core/CaptureState.h"

namespace kv::core {

void CaptureState::Finished(const CaptureOutcome& outcome, int64_t startedMs) {
  last_ = outcome;
  if (last_.ok && !last_.report && !last_.output) {
    last_.ok = false;
    last_.error = "the capture helper reported nothing";
  }
  finished_ = true;
  // The capture shows the machine as it was when the helper started.
  startedMs_ = startedMs;
}

bool CaptureState::Fresh(int64_t nowMs) const {
  return finished_ && last_.ok && nowMs - startedMs_ <= kMaxAgeMs;
}

const CaptureOutcome* CaptureState::Usable(int64_t nowMs, std::string* reason) const {
  if (!finished_) {
    *reason = "no connection list has been taken yet";
    return nullptr;
  }
  if (!last_.ok) {
    *reason = last_.error;
    return nullptr;
  }
  if (!Fresh(nowMs)) {
    *reason = "the connection list is " + std::to_string((nowMs - startedMs_) / 1000) +
              " s old: no newer one could be taken";
    return nullptr;
  }
  return &last_;
}

}  // namespace kv::core
