/*
 * Checks an open descriptor through fstat: empty for a regular file owned by the effective uid,
 * else a sentence saying why not.
 */
#include "platform/linux/OwnFile.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace kv::platform {

std::string OwnFileProblem(int fd, struct stat* info) {
  if (fstat(fd, info) != 0) return std::string("cannot examine it: ") + strerror(errno);
  if (!S_ISREG(info->st_mode)) return "it is not a regular file";
  if (info->st_uid != geteuid()) {
    return "it belongs to another user (uid " + std::to_string(info->st_uid) + ")";
  }
  return {};
}

}  // namespace kv::platform
