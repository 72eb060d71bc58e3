/*
 * Tells whether any folder above the last name of an absolute path is a directory others may write
 * to, checking from the root down.
 */
#include "platform/ImageOrigin.h"

#include <sys/stat.h>

namespace kv::platform {

bool InWritableFolder(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  size_t slash = path.find('/');
  while (slash != std::string::npos) {
    // Slash 0 checks "/", since substr(0, 0) is empty; "/tmp/x" checks "/" then "/tmp", never x
    // itself.
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_IWOTH)) {
      return true;
    }
    slash = path.find('/', slash + 1);
  }
  return false;
}

}  // namespace kv::platform
