#include "platform/ImageOrigin.h"

namespace kv::platform {

core::ImageOrigin ReadImageOrigin(const std::string& path, core::ImageFileState state,
                                  const core::FileIdentity& image,
                                  const InstalledFiles& installed) {
  core::ImageOrigin origin;
  origin.deleted = state == core::ImageFileState::Deleted;
  origin.inMemory = state == core::ImageFileState::Memory;
  // The file at the path is not what runs: nothing more to tell of it.
  if (origin.deleted || origin.inMemory || path.empty()) return origin;
  origin.inWritableFolder = InWritableFolder(path);
  const InstalledState record = installed.Check(path, image);
  origin.changedSinceInstalled = record == InstalledState::Changed;
  origin.notFromPackage = record == InstalledState::NotInstalled;
  origin.unsigned_ = record == InstalledState::Unsigned;
  return origin;
}

}  // namespace kv::platform
