#include "UserGestures.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTest>

#include "core/OriginMark.h"
#include "support/Controls.h"
#include "ui/Colors.h"
#include "ui/FindControl.h"
#include "ui/Form1.h"

using kv::ui::FindControl;

namespace kv::test {

void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

void ClickRow(QListWidget* list, int row) {
  QListWidgetItem* item = list->item(row);
  if (item == nullptr) return;
  list->scrollToItem(item);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

int RowOf(const QListWidget* list, const std::string& text) {
  for (int row = 0; row < list->count(); ++row) {
    if (list->item(row)->text().toStdString() == text) return row;
  }
  return -1;
}

std::vector<std::string> Rows(const QListWidget* list) {
  std::vector<std::string> rows;
  for (int row = 0; row < list->count(); ++row)
    rows.push_back(list->item(row)->text().toStdString());
  return rows;
}

std::string WithoutOriginMark(std::string path) {
  for (const char* mark :
       {core::kDeletedMark, core::kInMemoryMark, core::kThroughLoaderMark, core::kChangedMark,
        core::kWritableFolderMark, core::kNotFromPackageMark}) {
    const std::string suffix = std::string(" ") + mark;
    if (path.size() >= suffix.size() &&
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
      path.resize(path.size() - suffix.size());
      break;
    }
  }
  return path;
}

Listing Listed(const ui::Form1& form) {
  Listing rows;
  for (int row = 0; row < FindControl<QListWidget>(form, kRemoteList)->count(); ++row) {
    rows.push_back({});
    for (const QListWidget* list :
         {FindControl<QListWidget>(form, kProgramList),
          FindControl<QListWidget>(form, kProcessIdList),
          FindControl<QListWidget>(form, kRemoteList), FindControl<QListWidget>(form, kPathList)}) {
      rows.back().push_back(row < list->count() ? list->item(row)->text().toStdString() : "?");
    }
  }
  return rows;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QTest::qWait(20);
  }
  return true;
}

QColor Colour(const QWidget* control) { return ui::BackColor(control); }

QColor Design(uint32_t value) { return ui::ColorFromDesign(value); }

}  // namespace kv::test
