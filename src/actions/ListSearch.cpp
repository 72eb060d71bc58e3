#include "actions/ListSearch.h"

#include <QListWidget>

namespace kv::actions {

int FindListItem(const QStringList& rows, const QString& text, int startAfter, bool exact) {
  const int count = static_cast<int>(rows.size());
  if (count == 0) {
    return -1;
  }
  // A start outside the list searches from the first row, as a list box does.
  const int first = (startAfter < 0 || startAfter >= count) ? 0 : startAfter + 1;
  for (int step = 0; step < count; ++step) {
    const int row = (first + step) % count;
    const QString& candidate = rows[row];
    const bool hit = exact ? candidate.compare(text, Qt::CaseInsensitive) == 0
                           : candidate.startsWith(text, Qt::CaseInsensitive);
    if (hit) {
      return row;
    }
  }
  return -1;
}

int FindListItem(const QListWidget& list, const QString& text, int startAfter, bool exact) {
  QStringList rows;
  rows.reserve(list.count());
  for (int i = 0; i < list.count(); ++i) {
    rows.push_back(list.item(i)->text());
  }
  return FindListItem(rows, text, startAfter, exact);
}

}  // namespace kv::actions
