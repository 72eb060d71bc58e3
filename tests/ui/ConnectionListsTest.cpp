// The main window's four lists shown afresh: what a tick lists replaces what
// the last one did, changing only the rows that changed.

#include <gtest/gtest.h>

#include <QListWidget>
#include <vector>

#include "support/Controls.h"
#include "ui/FindControl.h"
#include "ui/Form1.h"

namespace kv::test {
namespace {

core::ListedConnection Row(const std::string& name, const std::string& id,
                           std::optional<uint64_t> start = std::nullopt) {
  core::ListedConnection row;
  row.Name = name;
  row.ProcessId = id;
  row.Endpoint = "203.0.113.5:" + id;
  row.Path = "/usr/bin/" + name;
  row.StartTime = start;
  return row;
}

class ConnectionLists : public testing::Test {
 protected:
  QListWidget* List(const char* name) { return ui::FindControl<QListWidget>(form, name); }

  std::vector<std::vector<std::string>> Shown() {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < List(kProgramList)->count(); ++i) {
      rows.push_back({List(kProgramList)->item(i)->text().toStdString(),
                      List(kProcessIdList)->item(i)->text().toStdString(),
                      List(kRemoteList)->item(i)->text().toStdString(),
                      List(kPathList)->item(i)->text().toStdString()});
    }
    return rows;
  }

  ui::Form1 form;
};

TEST_F(ConnectionLists, ShownAfreshTheyHoldWhatClearingAndAddingWouldWithNoRowSelected) {
  const std::vector<std::vector<core::ListedConnection>> ticks = {
      {Row("firefox", "1", 10), Row("ssh", "2"), Row("curl", "3", 30)},
      {Row("firefox", "1", 10), Row("nc", "4", 40), Row("curl", "3", 31)},     // one changed
      {Row("firefox", "1", 10)},                                               // fewer
      {Row("firefox", "1", 10), Row("a", "5"), Row("b", "6"), Row("c", "7")},  // more
      {},
  };
  for (const auto& rows : ticks) {
    QListWidgetItem* first = List(kProgramList)->item(0);
    List(kProgramList)->setCurrentRow(0);
    form.ShowConnections(rows);
    ASSERT_EQ(static_cast<size_t>(List(kProgramList)->count()), rows.size());
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
      EXPECT_EQ(List(kProgramList)->item(i)->text().toStdString(), rows[i].Name);
      EXPECT_EQ(List(kPathList)->item(i)->text().toStdString(), "/usr/bin/" + rows[i].Name);
    }
    for (const char* list : {kProgramList, kProcessIdList, kRemoteList, kPathList}) {
      EXPECT_EQ(List(list)->currentRow(), -1) << list;
      EXPECT_TRUE(List(list)->selectedItems().isEmpty()) << list;
    }
    // A row that shows the same as before is the same row.
    if (first != nullptr && !rows.empty() && rows[0].Name == "firefox") {
      EXPECT_EQ(List(kProgramList)->item(0), first);
    }
  }
}

}  // namespace
}  // namespace kv::test
