// The main window's lists: the connections, their selection kept on one row,
// the suspicious names and the running log.

#include <QEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <algorithm>
#include <string>
#include <utility>

#include "ui/Form1.h"

namespace kv::ui {
namespace {

// Makes list show texts, with no row selected: a row that already shows its
// text is left alone, others are changed in place, and rows are added or
// taken at the end. A watch tick lists mostly what the last one did, and
// remaking every row of a large list each second holds the window.
// *shown holds what the list shows (when it has as many rows): comparing
// with it is cheaper than asking each row for its text.
void ShowTexts(QListWidget* list, const QStringList& texts, QStringList* shown) {
  list->clearSelection();
  list->setCurrentRow(-1);
  const int wanted = static_cast<int>(texts.size());
  // Far fewer rows than shown: emptying is cheaper than taking them one by one.
  if (wanted < list->count() / 2) list->clear();
  const bool known = shown->size() == list->count();
  const int kept = std::min(list->count(), wanted);
  for (int i = 0; i < kept; ++i) {
    if (known ? (*shown)[i] == texts[i] : list->item(i)->text() == texts[i]) continue;
    list->item(i)->setText(texts[i]);
  }
  while (list->count() > wanted) delete list->takeItem(list->count() - 1);
  if (wanted > kept) list->addItems(texts.mid(kept));
  *shown = texts;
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

void Form1::ClearConnections() {
  List1->clear();
  List2->clear();
  List3->clear();
  List4->clear();
  shown_ = {};
}

void Form1::AddConnections(const std::vector<core::ListedConnection>& rows) {
  if (rows.empty()) return;
  const ConnectionTexts texts = ConnectionTextsOf(rows);
  // Whole lists at once: a list laid out again per row would cost more than
  // the pass that found them.
  List1->addItems(texts.names);
  List2->addItems(texts.ids);
  List3->addItems(texts.endpoints);
  List4->addItems(texts.paths);
  shown_.names.append(texts.names);
  shown_.ids.append(texts.ids);
  shown_.endpoints.append(texts.endpoints);
  shown_.paths.append(texts.paths);
}

void Form1::ShowConnections(const std::vector<core::ListedConnection>& rows) {
  ShowConnections(ConnectionTextsOf(rows));
}

void Form1::ShowConnections(const ConnectionTexts& texts) {
  ShowTexts(List1, texts.names, &shown_.names);
  ShowTexts(List2, texts.ids, &shown_.ids);
  ShowTexts(List3, texts.endpoints, &shown_.endpoints);
  ShowTexts(List4, texts.paths, &shown_.paths);
}

void Form1::AddProcessRow(const QString& name, const QString& path) {
  List1->addItem(name);
  List4->addItem(path);
  shown_.names.append(name);
  shown_.paths.append(path);
}

int Form1::CurrentRow(ConnectionColumn column) const { return ListOf(column)->currentRow(); }

void Form1::SelectRow(ConnectionColumn column, int row) {
  // Lists of unequal length: a list without the row is left with none rather
  // than showing another connection's row.
  QListWidget* list = ListOf(column);
  list->setCurrentRow(row < list->count() ? row : -1);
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
