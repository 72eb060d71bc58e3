#pragma once
// The model of what the main window lists: every connection the checks
// listed since the lists were last cleared, and the processes looked up
// alone, in the order they came. The window shows it; the commands on a
// selected row read it, never a list's text back.
//
// A process looked up alone ("afficher process") is listed by name and path
// only, so the program and path lists can hold more rows than the
// identifier and remote lists. Row r of each list is what that list shows at
// r: ListedAt for the program and path lists, ConnectionAt for the
// identifier and remote lists.

#include <cstddef>
#include <string>
#include <vector>

#include "core/ListedConnection.h"

namespace kv::core {

class SeenConnections {
 public:
  void Clear();
  void AddConnections(const std::vector<ListedConnection>& rows);
  void AddConnections(std::vector<ListedConnection>&& rows);
  // A process looked up alone: a name and a path, no connection.
  void AddLookedUpProcess(const std::string& name, const std::string& path);

  // Rows of the identifier and remote lists: the connections.
  size_t ConnectionCount() const { return connections_.size(); }
  // Row r of the identifier and remote lists; nullptr past the end.
  const ListedConnection* ConnectionAt(int row) const;
  // Row r of the program and path lists; nullptr past the end.
  const ListedConnection* ListedAt(int row) const;

 private:
  std::vector<ListedConnection> listed_;  // in the order shown
  std::vector<size_t> connections_;       // which of listed_ are connections
};

}  // namespace kv::core
