/*
 * Hashes row keys by folding each field into one running value, and keeps open rows in a map under
 * those keys. A key view finds a row without copying its texts.
 */
#include "journal/OpenRows.h"

#include <functional>

namespace kv::journal {

size_t RowKeyHash::Hash(std::string_view program, std::string_view remoteAddress,
                        uint16_t remotePort, uint32_t pid, uint64_t processStart) {
  size_t hash = std::hash<std::string_view>()(program);
  const auto mix = [&hash](size_t value) {
    hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  };
  mix(std::hash<std::string_view>()(remoteAddress));
  mix(remotePort);
  mix(pid);
  mix(static_cast<size_t>(processStart));
  return hash;
}

OpenRow* OpenRows::Find(const RowKeyView& key) {
  const auto found = rows_.find(key);
  return found == rows_.end() ? nullptr : &found->second;
}

OpenRow& OpenRows::Add(const RowKey& key, OpenRow row) {
  // A row already under the key is replaced, not kept.
  return rows_.insert_or_assign(key, std::move(row)).first->second;
}

}  // namespace kv::journal
