#pragma once
// Ending the program behind the selected connection.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ProcessControl.h"

namespace kv::actions {

inline constexpr const char* kKillNoSelectionMessage =
    "You must first select a process in the list";
inline constexpr const char* kKillDoneMessage =
    "Connection aborted, Click the \"ON\" button to refresh";
inline constexpr const char* kKillAlreadyGoneMessage =
    "This process is already disconnected, Click the \"ON\" button to refresh";
inline constexpr const char* kKillFailedMessage = "This connection is not aborted";
inline constexpr const char* kKillBadIdentifierMessage =
    "The selected process identifier is not a number: nothing was terminated";
inline constexpr const char* kKillOwnerNotVisibleMessage =
    "The program holding this connection could not be seen: nothing was terminated";
inline constexpr const char* kKillRefusedMessage =
    "This process belongs to another user or to the system and may not be ended from this "
    "account: it is still running";

enum class KillOutcome {
  Done,     // the system reports the process ended
  Failed,   // it was the listed process, and the system did not end it
  Gone,     // it has ended, or its identifier now names another process
  Refused,  // it runs, and this account may not end it
};

// Terminates processId when it is still the process that was listed: its
// start time must be the one recorded with the row (an identifier may have
// been reused since the lists were filled; no recorded time proves nothing).
KillOutcome KillProcessById(platform::ProcessControl& control, int32_t processId,
                            std::optional<uint64_t> listedStartTime);

// The whole "kill" command for the selected row: the message to show.
std::string KillSelectedProcess(platform::ProcessControl& control,
                                const std::string& selectedProcessId,
                                std::optional<uint64_t> listedStartTime);

}  // namespace kv::actions
