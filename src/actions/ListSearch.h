#pragma once
// Searching a list's rows the way a list box does: the first row after
// startAfter that matches, wrapping round once, letter case ignored.

#include <QString>
#include <QStringList>

class QListWidget;

namespace kv::actions {

// exact: the row equals text as a whole; otherwise the row begins with text.
// startAfter -1 searches from the first row. Returns the row, or -1.
int FindListItem(const QStringList& rows, const QString& text, int startAfter, bool exact);
int FindListItem(const QListWidget& list, const QString& text, int startAfter, bool exact);

}  // namespace kv::actions
