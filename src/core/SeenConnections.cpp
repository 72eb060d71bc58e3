#include "core/SeenConnections.h"

namespace kv::core {

void SeenConnections::Clear() {
  listed_.clear();
  connections_.clear();
}

void SeenConnections::AddConnections(const std::vector<ListedConnection>& rows) {
  listed_.reserve(listed_.size() + rows.size());
  connections_.reserve(connections_.size() + rows.size());
  for (const ListedConnection& row : rows) {
    connections_.push_back(listed_.size());
    listed_.push_back(row);
  }
}

void SeenConnections::AddConnections(std::vector<ListedConnection>&& rows) {
  // A tick after a clear: the rows are taken as they are, not copied.
  if (listed_.empty()) {
    listed_ = std::move(rows);
    connections_.resize(listed_.size());
    for (size_t i = 0; i < listed_.size(); ++i) connections_[i] = i;
    return;
  }
  AddConnections(static_cast<const std::vector<ListedConnection>&>(rows));
}

void SeenConnections::AddLookedUpProcess(const std::string& name, const std::string& path) {
  ListedConnection process;
  process.Name = name;
  process.Path = path;
  listed_.push_back(std::move(process));
}

const ListedConnection* SeenConnections::ConnectionAt(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= connections_.size()) return nullptr;
  return &listed_[connections_[static_cast<size_t>(row)]];
}

const ListedConnection* SeenConnections::ListedAt(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= listed_.size()) return nullptr;
  return &listed_[static_cast<size_t>(row)];
}

}  // namespace kv::core
