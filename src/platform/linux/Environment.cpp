#include "platform/Environment.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace kv::platform {

std::string TempDirectory() {
  const char* temp = getenv("TEMP");
  if (temp != nullptr && *temp != '\0') return temp;
  // TMPDIR when set, else /tmp; the error overload never throws, and a
  // TMPDIR that names no directory falls back to /tmp.
  std::error_code ignored;
  const std::string system = std::filesystem::temp_directory_path(ignored).string();
  return system.empty() ? "/tmp" : system;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string OwnImageName() { return "vantrel"; }

std::string OwnExecutableDirectory() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return {};
  // A replaced executable reads back as "PATH (deleted)"; only the file name
  // carries the suffix, so the directory is right either way.
  const std::string path(buffer, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace kv::platform
