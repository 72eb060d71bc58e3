#pragma once
// One read of the process table, indexed by identifier, so a verification
// pass asks the system once however many connections it lists.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/ProcessRow.h"

namespace kv::core {

class ProcessIndex {
 public:
  ProcessIndex() = default;
  // Indexes rows; rows without an identifier are left out, and of rows with
  // the same identifier the first wins, as a scan in the system's order would
  // find it.
  explicit ProcessIndex(std::vector<ProcessRow> rows);

  // The process with that identifier, or nullptr when none has it (it ended
  // since the capture).
  const ProcessRow* Find(uint32_t processId) const;

  size_t size() const { return rows_.size(); }
  // The place of a row Find gave, from 0 to size(): for what a caller keeps
  // beside each process without looking it up again.
  size_t Position(const ProcessRow& row) const { return static_cast<size_t>(&row - rows_.data()); }

 private:
  std::vector<ProcessRow> rows_;
  std::unordered_map<uint32_t, size_t> byId_;
};

}  // namespace kv::core
