#include "platform/windows/PrivateFolder.h"

// windows.h first.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include "platform/windows/Security.h"
#include "platform/windows/WindowsText.h"

namespace kv::platform {

std::wstring LocalKelvaroFolder() {
  PWSTR base = nullptr;
  std::wstring dir;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &base))) {
    dir = base;
    while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
    dir += L"\\Kelvaro";
  }
  CoTaskMemFree(base);
  return dir;
}

Status MakePrivateFolder(const std::wstring& folder, WhenOpen whenOpen) {
  const std::string shown = Narrow(folder);
  PrivateSecurity security;
  if (!CreateDirectoryW(folder.c_str(), security.Attributes()) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    return SystemFailure("cannot make the directory " + shown, GetLastError());
  }
  // The folder itself, not what a link there points to.
  const HANDLE handle =
      CreateFileW(folder.c_str(), READ_CONTROL | WRITE_DAC,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return SystemFailure("cannot examine " + shown, GetLastError());
  }
  BY_HANDLE_FILE_INFORMATION info{};
  Status status;
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    status = Status::Failure(shown + " is not a directory");
  } else if (const Access access = AccessOf(handle);
             access == Access::OtherWriters && whenOpen == WhenOpen::Close) {
    if (!security.ApplyTo(handle)) {
      status = SystemFailure("cannot close " + shown + " to other users", GetLastError());
    }
  } else if (access != Access::Ours) {
    status = Status::Failure("cannot use " + shown + ": " + Describe(access));
  }
  CloseHandle(handle);
  return status;
}

}  // namespace kv::platform
