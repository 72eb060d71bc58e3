#include "probe/TraceLog.h"

#include "platform/Environment.h"
#include "platform/Files.h"

namespace kv::probe {

std::string TraceLogPath() {
  return platform::JoinPath(platform::TempDirectory(), kTraceLogFileName);
}

bool WriteTraceLog(const std::string& path, const std::vector<std::string>& rows,
                   std::string* error) {
  std::string content;
  for (const std::string& row : rows) {
    content += row;
    content += "\r\n";
  }
  return platform::WriteFileAtomically(path, content, error);
}

}  // namespace kv::probe
