#include "platform/KnownToolsFiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/Text.h"

namespace kv::platform {
namespace {

// A list of a few hundred lines is a few kilobytes; a file far larger is a
// mistake (or a device) and is not read.
constexpr off_t kLargestFile = 16 << 20;

std::string ConfigDirectory() {
  const char* config = getenv("XDG_CONFIG_HOME");
  // Relative values are invalid for XDG variables and are ignored.
  if (config != nullptr && config[0] == '/') return config;
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config";
  const passwd* entry = getpwuid(geteuid());
  if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/') return {};
  return std::string(entry->pw_dir) + "/.config";
}

// The file's text; false with *why when it exists but cannot be read, false
// with *why empty when it does not exist.
bool ReadListFile(const std::string& path, std::string* text, std::string* why) {
  why->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) *why = strerror(errno);
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kLargestFile) {
    *why = "not a regular file of at most 16 MiB";
    close(fd);
    return false;
  }
  text->clear();
  char buffer[65536];
  while (true) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) *why = strerror(errno);
    if (got <= 0) break;
    text->append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return why->empty();
}

}  // namespace

std::vector<std::string> KnownToolsFilePaths() {
  std::vector<std::string> paths = {"/etc/kelvaro/known-tools"};
  const std::string config = ConfigDirectory();
  if (!config.empty()) paths.push_back(config + "/kelvaro/known-tools");
  return paths;
}

core::KnownToolsText LoadKnownToolsFiles(const std::vector<std::string>& paths) {
  core::KnownToolsText all;
  for (const std::string& path : paths) {
    std::string text;
    std::string why;
    if (!ReadListFile(path, &text, &why)) {
      if (!why.empty()) {
        all.errors.push_back(core::EscapeForDisplay(path) + ": cannot be read: " + why);
      }
      continue;
    }
    core::KnownToolsText file = core::ParseKnownTools(text, path);
    all.tools.insert(all.tools.end(), file.tools.begin(), file.tools.end());
    all.errors.insert(all.errors.end(), file.errors.begin(), file.errors.end());
  }
  return all;
}

}  // namespace kv::platform
