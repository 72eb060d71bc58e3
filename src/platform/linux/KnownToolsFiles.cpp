/*
 * Lists the known-tools files: the one under /etc first, then the user's one under their config
 * folder when such a folder can be found.
 */
#include "platform/KnownToolsFiles.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

namespace kv::platform {
namespace {

// XDG_CONFIG_HOME, else $HOME/.config, else the password entry's home plus /.config; empty when
// none of them is absolute.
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

}  // namespace

std::vector<std::string> KnownToolsFilePaths() {
  std::vector<std::string> paths = {"/etc/kelvaro/known-tools"};
  const std::string config = ConfigDirectory();
  // With no config folder found, only the /etc file is listed.
  if (!config.empty()) paths.push_back(config + "/kelvaro/known-tools");
  return paths;
}

}  // namespace kv::platform
