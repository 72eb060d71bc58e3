#include "platform/Folders.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Environment.h"

namespace kv::platform {

Status MakeNewPrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0) {
    return Status::Failure("cannot make the folder " + path + ": " + strerror(errno), errno);
  }
  return {};
}

Status RenameFolder(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE: an empty folder at `to` would otherwise be replaced.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return Status::Failure("cannot rename " + from + " to " + to + ": " + strerror(errno), errno);
  }
  return {};
}

void RemoveFolder(const std::string& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) unlink(JoinPath(folder, name).c_str());
  rmdir(folder.c_str());
}

}  // namespace kv::platform
