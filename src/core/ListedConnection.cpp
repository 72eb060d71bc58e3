#include "core/ListedConnection.h"

namespace kv::core {

std::string ShownPath(const ListedConnection& row) {
  std::string shown;
  // Made once at its size: most rows of a large check carry a mark.
  shown.reserve(row.Path.size() + row.Mark.size() + row.Space.size() + row.Ended.size() + 8);
  shown = row.Path;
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
