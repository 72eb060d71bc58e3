// The file is opened once, without following a link (a reparse point), and
// checked on that handle: its owner and who else may write it.

#include "platform/PrivateFile.h"

#include <windows.h>

#include "platform/windows/Security.h"
#include "platform/windows/WindowsText.h"

namespace kv::platform {

Status CheckPrivateFile(const std::string& path, bool create) {
  PrivateSecurity security;
  const HANDLE handle =
      CreateFileW(Widen(path).c_str(), READ_CONTROL | WRITE_DAC,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, security.Attributes(),
                  create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (!create && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) return {};
    return SystemFailure("cannot open " + path, error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  Status status;
  if (!GetFileInformationByHandle(handle, &info)) {
    status = SystemFailure("cannot examine " + path, GetLastError());
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    status = Status::Failure(path + " is a symbolic link");
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    status = Status::Failure(path + ": it is not a regular file");
  } else if (const Access access = AccessOf(handle); access == Access::OtherWriters) {
    if (!security.ApplyTo(handle)) {
      status = SystemFailure("cannot close " + path + " to other users", GetLastError());
    }
  } else if (access != Access::Ours) {
    status = Status::Failure(path + ": " + Describe(access));
  }
  CloseHandle(handle);
  return status;
}

}  // namespace kv::platform
