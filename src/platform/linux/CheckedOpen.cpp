#include "platform/linux/CheckedOpen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kv::platform {

int OpenCheckedFile(const std::string& path, const std::function<bool(const struct stat&)>& wanted,
                    struct stat* info) {
  const auto isIt = [&wanted](const struct stat& file) {
    return S_ISREG(file.st_mode) && wanted(file);
  };
  const int handle = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (handle < 0) return -1;
  if (fstat(handle, info) != 0 || !isIt(*info)) {
    close(handle);
    return kAnotherFile;
  }
  const int fd = open(("/proc/self/fd/" + std::to_string(handle)).c_str(),
                      O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  const int error = errno;
  close(handle);
  if (fd < 0) {
    errno = error;
    return -1;
  }
  if (fstat(fd, info) != 0 || !isIt(*info)) {
    close(fd);
    return kAnotherFile;
  }
  return fd;
}

}  // namespace kv::platform
