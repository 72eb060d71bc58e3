#include "probe/TraceLog.h"

#include "platform/Environment.h"
#include "platform/Files.h"

namespace kv::probe {

platform::Status TraceLogPath(std::string* path) {
  std::string directory;
  const platform::Status usable = platform::DataDirectory(&directory);
  *path = usable ? platform::JoinPath(directory, kTraceLogFileName) : std::string();
  return usable;
}

platform::Status WriteTraceLog(const std::string& path, const std::vector<std::string>& rows) {
  return platform::WriteFileAtomically(path, core::TraceLogText(rows));
}

}  // namespace kv::probe
