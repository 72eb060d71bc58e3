#include "platform/ImageOrigin.h"

namespace kv::platform {

// Who may write a folder is an access list on Windows, not a mode: not
// checked here. What vouches for a program is its signature.
core::ImageOrigin ReadImageOrigin(const std::string& path, core::ImageFileState state,
                                  const core::FileIdentity& image,
                                  const InstalledFiles& installed) {
  core::ImageOrigin origin;
  origin.deleted = state == core::ImageFileState::Deleted;
  origin.inMemory = state == core::ImageFileState::Memory;
  if (origin.deleted || origin.inMemory || path.empty()) return origin;
  origin.unsigned_ = installed.Check(path, image) == InstalledState::Unsigned;
  return origin;
}

}  // namespace kv::platform
