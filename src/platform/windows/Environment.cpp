// TEMP on Windows belongs to the user (under the user's profile), so the
// capture file and the trace log are private to whoever runs the program.
// Without TEMP the files go to the user's own local application data, where
// they stay after logout.
#include "platform/Environment.h"

#include <windows.h>

#include "platform/windows/PrivateFolder.h"
#include "platform/windows/WindowsText.h"

namespace kv::platform {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "C:\Users\x\AppData\Local\Temp\" without its last separator, but "C:\"
// stays a root.
std::wstring WithoutTrailingSeparator(std::wstring path) {
  while (path.size() > 3 && IsSeparator(path.back())) path.pop_back();
  return path;
}

std::wstring Variable(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD length =
        GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return {};
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // the size asked for, terminator included
  }
}

}  // namespace

Status DataDirectory(std::string* dir) {
  const std::wstring temp = Variable(L"TEMP");
  if (!temp.empty()) {
    *dir = Narrow(temp);
    return {};
  }
  const std::wstring wide = LocalKelvaroFolder();
  *dir = Narrow(wide);
  if (wide.empty()) return Status::Failure("no folder of the user's to keep the files in");
  return MakePrivateFolder(wide, WhenOpen::Close);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '\\' || dir.back() == '/') return dir + name;
  return dir + "\\" + name;
}

uint32_t OwnProcessId() { return GetCurrentProcessId(); }

std::string OwnExecutableDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  const size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return {};
  return Narrow(WithoutTrailingSeparator(path.substr(0, separator + 1)));
}

}  // namespace kv::platform
