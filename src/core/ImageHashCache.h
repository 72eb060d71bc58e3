#pragma once
// The SHA-256 of programs' images, kept by file identity so that each
// program is read and hashed once, however many processes run it and
// however often it is listed.

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/FileIdentity.h"

namespace kv::core {

// A file's content as far as the file system tells without reading it: the
// same file (device and inode; volume and index on Windows), the same size
// and no change since (the change time, which every write and every change
// of the file's attributes moves forward, and which no user can set back).
struct ImageKey {
  FileIdentity file;
  uint64_t size = 0;
  // Change time in the system's unit: nanoseconds since 1970 on Linux, a
  // FILETIME (100-nanosecond steps since 1601) on Windows.
  int64_t changeTime = 0;
  bool operator==(const ImageKey&) const = default;
};

// Not thread-safe: whoever shares it holds a lock.
class ImageHashCache {
 public:
  // Keeps at most capacity digests (at least one), dropping the one used
  // least recently when full.
  explicit ImageHashCache(size_t capacity = 4096);

  // The digest stored for the key, if any (then it counts as used).
  std::optional<std::string> Find(const ImageKey& key);
  void Store(const ImageKey& key, std::string sha256);
  size_t size() const { return entries_.size(); }

 private:
  struct KeyHash {
    size_t operator()(const ImageKey& key) const;
  };
  using Entry = std::pair<ImageKey, std::string>;
  size_t capacity_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<ImageKey, std::list<Entry>::iterator, KeyHash> index_;
};

}  // namespace kv::core
