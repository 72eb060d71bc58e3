#include "platform/Environment.h"

#include <errno.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/PrivatePath.h"

namespace kv::platform {

Status DataDirectory(std::string* dir) {
  const char* temp = getenv("TEMP");
  if (temp != nullptr && *temp != '\0') {
    *dir = temp;
    return {};
  }
  *dir = XdgDirectory("XDG_CACHE_HOME", ".cache");
  if (dir->empty()) return Status::Failure("no home directory to keep the files in");
  return MakePrivateDirectory(*dir, geteuid(), WhenOpen::Close);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

uint32_t OwnProcessId() { return static_cast<uint32_t>(getpid()); }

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
