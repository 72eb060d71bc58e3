#include "journal/OpenRows.h"

#include <functional>

namespace kv::journal {

RowKeyView RowKey::View() const {
  RowKeyView view;
  view.program = program;
  view.remoteAddress = remoteAddress;
  view.remotePort = remotePort;
  view.pid = pid;
  view.processStart = processStart;
  return view;
}

size_t RowKeyHash::operator()(const RowKeyView& key) const {
  size_t hash = std::hash<std::string_view>()(key.program);
  const auto mix = [&hash](size_t value) {
    hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  };
  mix(std::hash<std::string_view>()(key.remoteAddress));
  mix(key.remotePort);
  mix(key.pid);
  mix(static_cast<size_t>(key.processStart));
  return hash;
}

OpenRow* OpenRows::Find(const RowKeyView& key) {
  const auto found = rows_.find(key);
  return found == rows_.end() ? nullptr : &found->second;
}

OpenRow& OpenRows::Add(const RowKey& key, OpenRow row) {
  return rows_.insert_or_assign(key, std::move(row)).first->second;
}

}  // namespace kv::journal
