#include "platform/SmallTextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv::platform {
namespace {

// A list of a few hundred lines is a few kilobytes; a file far larger is a
// mistake (or a device) and is not read.
constexpr off_t kLargestFile = 16 << 20;

}  // namespace

bool ReadSmallTextFile(const std::string& path, std::string* text, std::string* why) {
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

}  // namespace kv::platform
