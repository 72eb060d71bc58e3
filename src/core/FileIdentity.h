#pragma once
// A file as the file system knows it, whatever its name.

#include <cstdint>

namespace kv::core {

// Device and inode on Linux, volume serial number and file index on Windows.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

}  // namespace kv::core
