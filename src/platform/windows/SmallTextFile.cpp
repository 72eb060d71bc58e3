#include "platform/SmallTextFile.h"

#include <windows.h>

#include "platform/windows/WindowsText.h"

namespace kv::platform {
namespace {

// A list of a few hundred lines is a few kilobytes; a far larger file is a
// mistake and is not read.
constexpr LONGLONG kLargestFile = 16 << 20;

}  // namespace

bool ReadSmallTextFile(const std::string& path, std::string* text, std::string* why) {
  why->clear();
  const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) *why = SystemMessage(error);
    return false;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart > kLargestFile) {
    *why = "not a file of at most 16 MiB";
    CloseHandle(file);
    return false;
  }
  text->assign(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!text->empty() &&
      (!ReadFile(file, text->data(), static_cast<DWORD>(text->size()), &read, nullptr) ||
       read != text->size())) {
    *why = SystemMessage(GetLastError());
  }
  CloseHandle(file);
  return why->empty();
}

}  // namespace kv::platform
