#include "platform/Folders.h"

#include <windows.h>

#include "platform/Environment.h"
#include "platform/windows/Security.h"
#include "platform/windows/WindowsText.h"

namespace kv::platform {

Status MakeNewPrivateFolder(const std::string& path) {
  PrivateSecurity security;
  if (!CreateDirectoryW(Widen(path).c_str(), security.Attributes())) {
    return SystemFailure("cannot make the folder " + path, GetLastError());
  }
  return {};
}

Status RenameFolder(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING: never replaces what is at `to`.
  if (!MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), 0)) {
    return SystemFailure("cannot rename " + from + " to " + to, GetLastError());
  }
  return {};
}

void RemoveFolder(const std::string& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) DeleteFileW(Widen(JoinPath(folder, name)).c_str());
  RemoveDirectoryW(Widen(folder).c_str());
}

}  // namespace kv::platform
