// Identities from each process itself: its image path and creation time,
// asked with the least access the system grants for them.

#include "platform/ProcessIdentity.h"

#include <windows.h>

#include "platform/windows/ProcessImage.h"

namespace kv::platform {

std::vector<core::ProcessRow> ReadProcessIdentities(const std::vector<uint32_t>& ids) {
  std::vector<core::ProcessRow> rows;
  for (const uint32_t id : ids) {
    core::ProcessRow row;
    row.ProcessId = id;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    // No process has the identifier any more: it ended.
    if (process == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) continue;
    if (process != nullptr) {
      row.StartTime = StartTimeOf(process);
      row.ExecutablePath = ImagePathOf(process);
      CloseHandle(process);
    }
    if (row.ExecutablePath) row.Name = FileNameOf(*row.ExecutablePath);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace kv::platform
