#include "core/ListedConnection.h"

namespace kv::core {

std::string ShownPath(const ListedConnection& row) {
  if (row.Space.empty()) return row.Path;
  const std::string space = "(" + row.Space + ")";
  return row.Path.empty() ? space : row.Path + " " + space;
}

}  // namespace kv::core
