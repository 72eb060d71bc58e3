#include "platform/HostFacts.h"

#include <windows.h>

#include <fstream>
#include <iterator>

#include "platform/Digest.h"
#include "platform/windows/WindowsText.h"

namespace kv::platform {
namespace {

std::string ComputerName() {
  wchar_t name[256] = {};
  DWORD size = 255;
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return {};
  return Narrow(std::wstring_view(name, size));
}

// The version Windows really is: GetVersionEx lies to programs without a
// manifest that names the version, RtlGetVersion does not.
std::string WindowsVersion() {
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto rtlGetVersion =
      ntdll == nullptr ? nullptr
                       : reinterpret_cast<RtlGetVersionFunction>(
                             reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (rtlGetVersion == nullptr || rtlGetVersion(&info) != 0) return {};
  return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
         std::to_string(info.dwBuildNumber);
}

std::string OwnExecutable() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) return Narrow(std::wstring_view(path.data(), length));
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

FILETIME FileTimeOf(int64_t seconds) {
  // 100-nanosecond intervals since 1601-01-01.
  const ULONGLONG ticks = (static_cast<ULONGLONG>(seconds) + 11644473600ULL) * 10000000ULL;
  FILETIME time{};
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

int64_t SecondsOf(const SYSTEMTIME& time) {
  FILETIME file{};
  SystemTimeToFileTime(&time, &file);
  const ULONGLONG ticks = (static_cast<ULONGLONG>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  return static_cast<int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

}  // namespace

HostFacts ReadHostFacts(int64_t atSeconds) {
  HostFacts facts;
  facts.hostName = ComputerName();
  const std::string version = WindowsVersion();
  facts.system = "Windows " + version;
  facts.kernel = "NT " + version;
  facts.executable = OwnExecutable();
  std::ifstream in(Widen(facts.executable).c_str(), std::ios::binary);
  const std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!image.empty()) facts.executableSha256 = Sha256Hex(image);
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  if (GetDynamicTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID) {
    facts.timeZone = Narrow(zone.TimeZoneKeyName);
  }
  const FILETIME utcFile = FileTimeOf(atSeconds);
  SYSTEMTIME utc{}, local{};
  if (FileTimeToSystemTime(&utcFile, &utc) &&
      SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    facts.utcOffsetSeconds = SecondsOf(local) - atSeconds;
  }
  return facts;
}

}  // namespace kv::platform
