#include "core/ListedConnection.h"

namespace kv::core {

std::string ShownPath(const ListedConnection& row) {
  std::string shown = row.Path;
  const auto add = [&shown](const std::string& mark) {
    if (mark.empty()) return;
    if (!shown.empty()) shown += ' ';
    shown += mark;
  };
  add(row.Mark);  // written with its brackets
  for (const std::string* mark : {&row.Space, &row.Ended}) {
    if (!mark->empty()) add("(" + *mark + ")");
  }
  return shown;
}

}  // namespace kv::core
