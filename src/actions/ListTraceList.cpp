#include "actions/ListTraceList.h"

#include <QCoreApplication>
#include <QListWidget>

namespace kv::actions {

ListTraceList::ListTraceList(QListWidget& list, std::function<bool()> stopRequested)
    : list_(list), stopRequested_(std::move(stopRequested)) {}

void ListTraceList::Clear() { list_.clear(); }

void ListTraceList::SetFontName(const std::string& name) {
  QFont font = list_.font();
  font.setFamily(QString::fromStdString(name));
  list_.setFont(font);
}

void ListTraceList::AddItem(const std::string& row) { list_.addItem(QString::fromStdString(row)); }

void ListTraceList::SetListIndex(int index) {
  list_.setCurrentRow(index);
  if (QListWidgetItem* item = list_.item(index)) list_.scrollToItem(item);
}

void ListTraceList::Yield() { QCoreApplication::processEvents(); }

bool ListTraceList::StopRequested() const { return stopRequested_(); }

}  // namespace kv::actions
