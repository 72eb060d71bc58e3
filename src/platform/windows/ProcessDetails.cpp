// Windows: the start is a FILETIME (100 ns since 1601, UTC). Another
// process's command line lies in its own memory, which is not read here.

#include "platform/ProcessDetails.h"

#include "core/UtcTime.h"

namespace kv::platform {

ProcessDetails ReadProcessDetails(uint32_t, std::optional<uint64_t> start) {
  constexpr uint64_t kTicksPerSecond = 10'000'000;
  constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
  ProcessDetails details;
  if (start) {
    details.startTime =
        core::UtcText(static_cast<int64_t>(*start / kTicksPerSecond) - kSecondsFrom1601To1970);
  } else {
    details.startTimeProblem = "the capture did not give the process's start";
  }
  details.commandLineProblem =
      "not available on Windows: it lies in the process's own memory, which Kelvaro does not "
      "read";
  return details;
}

}  // namespace kv::platform
