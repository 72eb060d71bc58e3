// What the image file is on every system; opening, reading and closing it
// are each system's own.

#include "platform/ImageHash.h"

#include <utility>

namespace kv::platform {

ProcessImageFile::~ProcessImageFile() { Close(); }

ProcessImageFile::ProcessImageFile(ProcessImageFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)),
      key_(other.key_),
      state_(other.state_),
      loadedProgram_(std::move(other.loadedProgram_)) {}

ProcessImageFile& ProcessImageFile::operator=(ProcessImageFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kClosed);
    key_ = other.key_;
    state_ = other.state_;
    loadedProgram_ = std::move(other.loadedProgram_);
  }
  return *this;
}

Status HashProcessImage(uint32_t pid, const core::FileIdentity& expected,
                        core::ImageDigest* digest) {
  ProcessImageFile file;
  if (Status opened = OpenProcessImage(pid, expected, &file); !opened) return opened;
  digest->loadedProgram = file.LoadedProgram();
  digest->key = file.Key();
  digest->state = file.State();
  return Sha256OfImage(&file, &digest->sha256);
}

}  // namespace kv::platform
