#include "actions/ProcessKill.h"

#include <limits>

#include "core/ProcessId.h"

namespace kv::actions {

KillOutcome KillProcessById(platform::ProcessControl& control, int32_t processId,
                            std::optional<uint64_t> listedStartTime) {
  platform::OpenFailure why = platform::OpenFailure::Ended;
  const std::unique_ptr<platform::ProcessHandle> process = control.Open(processId, &why);
  if (!process && why == platform::OpenFailure::Refused) return KillOutcome::Refused;
  // A process that is not the one on the row is treated as one that could
  // not be opened: the one the user chose has ended. A name proves nothing
  // (two programs share common names); the start time does.
  const std::optional<uint64_t> start = process ? process->StartTime() : std::nullopt;
  if (!start || !listedStartTime || *start != *listedStartTime) return KillOutcome::Gone;
  return process->Terminate() ? KillOutcome::Done : KillOutcome::Failed;
}

std::string KillSelectedProcess(platform::ProcessControl& control,
                                const std::string& selectedProcessId,
                                std::optional<uint64_t> listedStartTime) {
  if (selectedProcessId.empty()) return kKillNoSelectionMessage;
  const std::optional<uint32_t> processId = core::ParseProcessId(selectedProcessId);
  if (!processId || *processId > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    return kKillBadIdentifierMessage;
  }
  // Identifier 0: the capture could not see who holds the connection.
  if (*processId == 0) return kKillOwnerNotVisibleMessage;
  switch (KillProcessById(control, static_cast<int32_t>(*processId), listedStartTime)) {
    case KillOutcome::Done:
      return kKillDoneMessage;
    case KillOutcome::Gone:
      return kKillAlreadyGoneMessage;
    case KillOutcome::Refused:
      // A process that runs and may not be ended is not "disconnected": the
      // user must not be told it is gone.
      return kKillRefusedMessage;
    case KillOutcome::Failed:
      break;
  }
  return kKillFailedMessage;
}

}  // namespace kv::actions
