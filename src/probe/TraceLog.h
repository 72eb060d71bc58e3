#pragma once
// The trace log kept for a complaint, written where the program keeps its
// files.

#include <string>
#include <vector>

#include "core/TraceLog.h"
#include "platform/Status.h"

namespace kv::probe {

using core::kTraceLogFileName;

// Full path of the trace log in the program's directory for its files into
// *path; a failure saying why when that directory is not safe to write in.
platform::Status TraceLogPath(std::string* path);

// Writes rows as the whole trace log at path, replacing the previous log only
// once the new one is complete; on failure the previous log is left whole.
platform::Status WriteTraceLog(const std::string& path, const std::vector<std::string>& rows);

}  // namespace kv::probe
