#include "journal/OpenRows.h"

#include <functional>

namespace kv::journal {

size_t RowKeyHash::operator()(const RowKey& key) const {
  size_t hash = std::hash<std::string>()(key.program);
  const auto mix = [&hash](size_t value) {
    hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  };
  mix(std::hash<std::string>()(key.remoteAddress));
  mix(key.remotePort);
  mix(key.pid);
  mix(static_cast<size_t>(key.processStart));
  return hash;
}

OpenRow* OpenRows::Find(const RowKey& key) {
  const auto found = rows_.find(key);
  return found == rows_.end() ? nullptr : &found->second;
}

OpenRow& OpenRows::Add(const RowKey& key, OpenRow row) {
  return rows_.insert_or_assign(key, std::move(row)).first->second;
}

}  // namespace kv::journal
