#include "platform/UserDirectories.h"

#include <unistd.h>

#include "platform/Environment.h"
#include "platform/linux/PrivatePath.h"

namespace kv::platform {

Status JournalDirectory(std::string* dir) {
  *dir = XdgDirectory("XDG_DATA_HOME", ".local/share");
  if (dir->empty()) return Status::Failure("no home directory to keep the journal in");
  return MakePrivateDirectory(*dir, geteuid(), WhenOpen::Refuse);
}

std::string SettingsFilePath() {
  const std::string dir = XdgDirectory("XDG_CONFIG_HOME", ".config");
  return dir.empty() ? std::string() : JoinPath(dir, "kelvaro.conf");
}

}  // namespace kv::platform
