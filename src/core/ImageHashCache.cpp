#include "core/ImageHashCache.h"

#include <algorithm>

namespace kv::core {

size_t ImageHashCache::KeyHash::operator()(const ImageKey& key) const {
  size_t hash = std::hash<uint64_t>()(key.file.volume);
  for (const uint64_t part : {key.file.index, key.size, static_cast<uint64_t>(key.changeTime)}) {
    hash = hash * 1099511628211ull ^ std::hash<uint64_t>()(part);
  }
  return hash;
}

ImageHashCache::ImageHashCache(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

std::optional<std::string> ImageHashCache::Find(const ImageKey& key) {
  const auto found = index_.find(key);
  if (found == index_.end()) return std::nullopt;
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->second;
}

void ImageHashCache::Store(const ImageKey& key, std::string sha256) {
  if (const auto found = index_.find(key); found != index_.end()) {
    found->second->second = std::move(sha256);
    entries_.splice(entries_.begin(), entries_, found->second);
    return;
  }
  if (entries_.size() == capacity_) {
    index_.erase(entries_.back().first);
    entries_.pop_back();
  }
  entries_.emplace_front(key, std::move(sha256));
  index_[key] = entries_.begin();
}

}  // namespace kv::core
