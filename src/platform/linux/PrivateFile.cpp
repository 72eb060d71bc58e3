// The file is opened once, without following a link and without waiting on
// a pipe planted at its name, and everything is checked on that
// descriptor: the file checked is the file that stays at the name, since
// its directory is the user's alone.

#include "platform/PrivateFile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/OwnFile.h"

namespace kv::platform {

Status CheckPrivateFile(const std::string& path, bool create) {
  int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (create) flags |= O_CREAT;
  const int fd = open(path.c_str(), flags, 0600);
  if (fd < 0) {
    const int number = errno;
    if (number == ENOENT && !create) return {};
    if (number == ELOOP) return Status::Failure(path + " is a symbolic link", number);
    return Status::Failure("cannot open " + path + ": " + strerror(number), number);
  }
  struct stat info {};
  std::string problem = OwnFileProblem(fd, &info);
  if (problem.empty() && (info.st_mode & 0077) != 0 && fchmod(fd, info.st_mode & 0700) != 0) {
    problem = std::string("cannot close it to other users: ") + strerror(errno);
  }
  close(fd);
  if (problem.empty()) return {};
  return Status::Failure(path + ": " + problem);
}

}  // namespace kv::platform
