#include "core/ListedConnection.h"

namespace kv::core {

std::string ShownPath(const ListedConnection& row) {
  std::string shown = row.Path;
  for (const std::string* mark : {&row.Space, &row.Ended}) {
    if (mark->empty()) continue;
    if (!shown.empty()) shown += ' ';
    shown += "(" + *mark + ")";
  }
  return shown;
}

}  // namespace kv::core
