// The main window's lists: the connections, their selection kept on one row,
// the suspicious names and the running log.

#include <QElapsedTimer>
#include <QEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <string>
#include <utility>

#include "ui/Form1.h"

namespace kv::ui {
namespace {

// A slice of the fill takes about this long; between slices the window
// handles its events. A click waits at most for one slice and for the lists
// to lay out the rows it added.
constexpr qint64 kSliceMs = 6;
// The rows filled between two looks at the clock: a few hundred rows take
// well under a millisecond.
constexpr qsizetype kRowsPerStep = 256;

// Rows [from, to) of a list show what they are to show: a row the list
// already has is changed in place where it differs, the others are added
// at its end in one go (a list laid out again per row would cost more than
// the pass that found them).
void FillRows(QListWidget* list, QStringList* shown, const QStringList& wanted, qsizetype from,
              qsizetype to) {
  if (from >= to) return;
  const qsizetype have = std::min<qsizetype>(list->count(), to);
  for (qsizetype i = from; i < have; ++i) {
    // Comparing with what the list shows is cheaper than asking each row
    // for its text. The text is kept once either way: the one it replaces
    // is freed here, a slice at a time, not all at the end of the fill.
    if ((*shown)[i] != wanted[i]) list->item(static_cast<int>(i))->setText(wanted[i]);
    (*shown)[i] = wanted[i];
  }
  if (to > have) {
    const QStringList added = wanted.mid(have, to - have);
    list->addItems(added);
    shown->append(added);
  }
}

// Appends again the last text of list, shared rather than made anew. A
// program that connects again and again fills row after row with the same
// name, identifier and path.
void AppendSame(QStringList* list) {
  QString same = list->back();
  list->append(std::move(same));
}

// Appends the text of a row to list, the row before's when it is the same.
void AppendText(QStringList* list, const std::string& text, const std::string* before) {
  if (before != nullptr && *before == text) {
    AppendSame(list);
  } else {
    list->append(QString::fromStdString(text));
  }
}

// Whether two rows show the same path (core::ShownPath).
bool SamePath(const core::ListedConnection& a, const core::ListedConnection& b) {
  return a.Path == b.Path && a.Mark == b.Mark && a.Space == b.Space && a.Ended == b.Ended;
}

}  // namespace

ConnectionTexts ConnectionTextsOf(const std::vector<core::ListedConnection>& rows) {
  ConnectionTexts texts;
  for (QStringList* list : {&texts.names, &texts.ids, &texts.endpoints, &texts.paths}) {
    list->reserve(static_cast<qsizetype>(rows.size()));
  }
  const core::ListedConnection* before = nullptr;
  for (const core::ListedConnection& row : rows) {
    AppendText(&texts.names, row.Name, before ? &before->Name : nullptr);
    AppendText(&texts.ids, row.ProcessId, before ? &before->ProcessId : nullptr);
    AppendText(&texts.endpoints, row.Endpoint, before ? &before->Endpoint : nullptr);
    if (before != nullptr && SamePath(row, *before)) {
      AppendSame(&texts.paths);
    } else {
      texts.paths.append(QString::fromStdString(core::ShownPath(row)));
    }
    before = &row;
  }
  return texts;
}

QListWidget* Form1::ListOf(ConnectionColumn column) const {
  switch (column) {
    case ConnectionColumn::Program:
      return List1;
    case ConnectionColumn::ProcessId:
      return List2;
    case ConnectionColumn::Remote:
      return List3;
    case ConnectionColumn::Path:
      break;
  }
  return List4;
}

std::array<Form1::ListFill, 4> Form1::ListFills() {
  return {ListFill{List1, &shown_.names, &wanted_.names},
          ListFill{List2, &shown_.ids, &wanted_.ids},
          ListFill{List3, &shown_.endpoints, &wanted_.endpoints},
          ListFill{List4, &shown_.paths, &wanted_.paths}};
}

void Form1::ClearConnections() {
  fillTimer_->stop();
  List1->clear();
  List2->clear();
  List3->clear();
  List4->clear();
  shown_ = {};
  wanted_ = {};
  filled_ = 0;
}

void Form1::AddConnections(const std::vector<core::ListedConnection>& rows) {
  if (rows.empty()) return;
  AddConnections(ConnectionTextsOf(rows));
}

void Form1::AddConnections(ConnectionTexts texts) {
  if (texts.names.isEmpty() && texts.paths.isEmpty()) return;
  const std::pair<QStringList*, QStringList*> lists[] = {{&wanted_.names, &texts.names},
                                                         {&wanted_.ids, &texts.ids},
                                                         {&wanted_.endpoints, &texts.endpoints},
                                                         {&wanted_.paths, &texts.paths}};
  for (const auto& [wanted, added] : lists) {
    // Lists filled from empty ("ON") take the texts as they are.
    if (wanted->isEmpty()) {
      wanted->swap(*added);
    } else {
      wanted->append(*added);
    }
  }
  ContinueFill();
}

void Form1::ShowConnections(const std::vector<core::ListedConnection>& rows) {
  ShowConnections(ConnectionTextsOf(rows));
}

ConnectionTexts Form1::ShowConnections(ConnectionTexts texts) {
  // Whatever is being filled is superseded: the fill starts again from the
  // first row, from what the lists show now.
  std::swap(wanted_, texts);
  filled_ = 0;
  for (const ListFill& fill : ListFills()) {
    QListWidget* list = fill.list;
    list->clearSelection();
    list->setCurrentRow(-1);
    // Far fewer rows than shown: emptying is cheaper than taking them one
    // by one. Otherwise the rows no longer wanted are taken by the fill.
    // A list whose rows were changed behind the kept texts' back is filled
    // afresh rather than trusted.
    if (fill.wanted->size() < list->count() / 2 || fill.shown->size() != list->count()) {
      list->clear();
      fill.shown->clear();
    }
  }
  ContinueFill();
  return texts;
}

void Form1::AddProcessRow(const QString& name, const QString& path) {
  wanted_.names.append(name);
  wanted_.paths.append(path);
  ContinueFill();
}

bool Form1::FillingConnections() const { return fillTimer_->isActive(); }

void Form1::ContinueFill() {
  if (!FillSlice()) {
    fillTimer_->start();
    return;
  }
  fillTimer_->stop();
  emit ConnectionsShown();
}

bool Form1::FillSlice() {
  QElapsedTimer clock;
  clock.start();
  const std::array<ListFill, 4> fills = ListFills();
  // Rows no longer wanted go first, from the lists' ends, a step of each
  // list at a time: each row taken is a change of its list's model, and
  // costs more than a row added.
  for (bool taking = true; taking;) {
    taking = false;
    for (const ListFill& fill : fills) {
      QListWidget* list = fill.list;
      const qsizetype wanted = fill.wanted->size();
      if (list->count() <= wanted) continue;
      // A row on its way out that was clicked is not moved to a row that
      // stays (as taking the row selected would): nothing is selected.
      if (list->currentRow() >= wanted) list->setCurrentRow(-1);
      for (qsizetype n = 0; n < kRowsPerStep && list->count() > wanted; ++n) {
        delete list->takeItem(list->count() - 1);
        fill.shown->removeLast();
      }
      taking = taking || list->count() > wanted;
    }
    if (taking && clock.elapsed() >= kSliceMs) return false;
  }
  qsizetype rows = 0;
  for (const ListFill& fill : fills) rows = std::max(rows, fill.wanted->size());
  while (filled_ < rows) {
    // The same rows of every list, so the lists agree between slices.
    const qsizetype end = std::min(filled_ + kRowsPerStep, rows);
    for (const ListFill& fill : fills) {
      FillRows(fill.list, fill.shown, *fill.wanted, filled_, std::min(end, fill.wanted->size()));
    }
    filled_ = end;
    if (filled_ < rows && clock.elapsed() >= kSliceMs) return false;
  }
  return true;
}

bool Form1::Wanted(ConnectionColumn column, int row) const {
  const QStringList* const wanted[] = {&wanted_.names, &wanted_.ids, &wanted_.endpoints,
                                       &wanted_.paths};
  return row < wanted[static_cast<size_t>(column)]->size();
}

void Form1::ShowRowNow(int row) {
  if (!FillingConnections() || row < filled_) return;
  for (const ListFill& fill : ListFills()) {
    if (row < fill.list->count() && row < fill.wanted->size()) {
      FillRows(fill.list, fill.shown, *fill.wanted, row, row + 1);
    }
  }
}

int Form1::CurrentRow(ConnectionColumn column) const { return ListOf(column)->currentRow(); }

void Form1::SelectRow(ConnectionColumn column, int row) {
  // Lists of unequal length: a list without the row is left with none rather
  // than showing another connection's row.
  QListWidget* list = ListOf(column);
  list->setCurrentRow(row < list->count() && Wanted(column, row) ? row : -1);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == List1->viewport() && event->type() == QEvent::MouseButtonPress) {
    rowAtPress_ = List1->currentRow();
  }
  return QWidget::eventFilter(watched, event);
}

void Form1::SetSuspiciousNames(const std::vector<std::string>& names) {
  List10->clear();
  for (const std::string& name : names) List10->addItem(QString::fromStdString(name));
}

void Form1::SetLogText(const QString& text) { Text1->setPlainText(text); }

void Form1::AppendLogText(const QString& text) {
  // One edit block: the view then lays the new lines out once, not per line.
  QTextCursor cursor(Text1->document());
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  cursor.endEditBlock();
}

}  // namespace kv::ui
