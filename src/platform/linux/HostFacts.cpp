#include "platform/HostFacts.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/Digest.h"

namespace kv::platform {
namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// PRETTY_NAME of os-release, its quotes taken off.
std::string SystemName() {
  std::ifstream in("/etc/os-release");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string value = line.substr(12);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return "Linux";
}

// TZ when set, else the zone /etc/localtime links to
// (".../zoneinfo/Europe/Paris"), else /etc/timezone.
std::string TimeZoneName() {
  const char* tz = getenv("TZ");
  if (tz != nullptr && *tz != '\0') return *tz == ':' ? tz + 1 : tz;
  char target[PATH_MAX];
  const ssize_t length = readlink("/etc/localtime", target, sizeof target - 1);
  if (length > 0) {
    const std::string path(target, static_cast<size_t>(length));
    const size_t at = path.find("zoneinfo/");
    if (at != std::string::npos) return path.substr(at + 9);
  }
  std::string name = ReadWhole("/etc/timezone");
  while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  return name;
}

}  // namespace

HostFacts ReadHostFacts(int64_t atSeconds) {
  HostFacts facts;
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) == 0) facts.hostName = host;
  facts.system = SystemName();
  utsname names{};
  if (uname(&names) == 0) {
    facts.kernel = std::string(names.sysname) + " " + names.release + " " + names.version;
  }
  char exe[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe);
  if (length > 0 && static_cast<size_t>(length) < sizeof exe) {
    facts.executable.assign(exe, static_cast<size_t>(length));
  }
  // The file running, through /proc: also when it was replaced on disk since.
  const std::string image = ReadWhole("/proc/self/exe");
  if (!image.empty()) facts.executableSha256 = Sha256Hex(image);
  facts.timeZone = TimeZoneName();
  tzset();
  const time_t at = static_cast<time_t>(atSeconds);
  tm local{};
  if (localtime_r(&at, &local) != nullptr) facts.utcOffsetSeconds = local.tm_gmtoff;
  return facts;
}

}  // namespace kv::platform
