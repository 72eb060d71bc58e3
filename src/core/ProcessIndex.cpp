#include "core/ProcessIndex.h"

namespace kv::core {

ProcessIndex::ProcessIndex(std::vector<ProcessRow> rows) {
  rows_.reserve(rows.size());
  byId_.reserve(rows.size());
  for (auto& row : rows) {
    if (row.ProcessId && byId_.try_emplace(*row.ProcessId, rows_.size()).second) {
      rows_.push_back(std::move(row));
    }
  }
}

const ProcessRow* ProcessIndex::Find(uint32_t processId) const {
  const auto it = byId_.find(processId);
  return it == byId_.end() ? nullptr : &rows_[it->second];
}

}  // namespace kv::core
