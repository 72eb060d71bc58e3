#pragma once
// What an evidence bundle says of a process beyond the capture's row: when
// it started, in UTC, and its command line, each with the reason when it
// cannot be given.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::platform {

struct ProcessDetails {
  std::optional<std::string> startTime;                 // UTC text (core/UtcTime.h)
  std::string startTimeProblem;                         // why there is none
  std::optional<std::vector<std::string>> commandLine;  // its arguments apart, program first
  std::string commandLineProblem;                       // why there is none
};

// The process pid that started at start (ProcessRow::StartTime's unit).
// The start time comes from start itself (and the system's boot time where
// start counts from it), also after the process ended. The command line is
// read only from the process still running under pid with that start: an
// identifier given to a later process gives none.
ProcessDetails ReadProcessDetails(uint32_t pid, std::optional<uint64_t> start);

}  // namespace kv::platform
