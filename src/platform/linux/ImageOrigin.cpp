#include "platform/ImageOrigin.h"

#include <sys/stat.h>

namespace kv::platform {
namespace {

// Whether a folder on the path, from / down to the file's own, can be
// written by any user.
bool InWritableFolder(const std::string& path) {
  size_t slash = path.find('/');
  while (slash != std::string::npos) {
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_IWOTH)) {
      return true;
    }
    slash = path.find('/', slash + 1);
  }
  return false;
}

}  // namespace

core::ImageOrigin ReadImageOrigin(const std::string& path, core::ImageFileState state,
                                  const core::FileIdentity& image,
                                  const InstalledFiles& installed) {
  core::ImageOrigin origin;
  origin.deleted = state == core::ImageFileState::Deleted;
  origin.inMemory = state == core::ImageFileState::Memory;
  if (origin.inMemory || path.empty() || path.front() != '/') return origin;
  origin.inWritableFolder = InWritableFolder(path);
  if (!origin.deleted) {
    const InstalledState record = installed.Check(path, image);
    origin.changedSinceInstalled = record == InstalledState::Changed;
    origin.notFromPackage = record == InstalledState::NotInstalled;
  }
  return origin;
}

}  // namespace kv::platform
