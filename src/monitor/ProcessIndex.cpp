#include "monitor/ProcessIndex.h"

#include <vector>

namespace kv::monitor {

std::optional<uint32_t> ParseProcessId(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

bool ProcessIndex::Read(platform::ProcessTable& table, platform::PlatformError* error) {
  rows_.clear();
  std::vector<platform::ProcessRow> rows;
  if (!table.ListProcesses(&rows, error)) return false;
  rows_.reserve(rows.size());
  for (auto& row : rows) {
    // The first row wins, as a scan in the system's order would find it.
    if (row.ProcessId) rows_.try_emplace(*row.ProcessId, std::move(row));
  }
  return true;
}

const platform::ProcessRow* ProcessIndex::Find(std::string_view processIdText) const {
  const auto id = ParseProcessId(processIdText);
  if (!id) return nullptr;
  const auto it = rows_.find(*id);
  return it == rows_.end() ? nullptr : &it->second;
}

}  // namespace kv::monitor
