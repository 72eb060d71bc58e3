// The main window's four lists shown afresh: what a tick lists replaces what
// the last one did, changing only the rows that changed.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTimer>
#include <vector>

#include "support/Controls.h"
#include "support/EventLoop.h"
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

  // One entry per item of the program list, each holding the texts of the program, process id,
  // remote and path lists at that index; it relies on the other three lists having at least as
  // many items.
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
  // The ticks run through an unchanged row, a changed middle row, a shorter list, a longer one and
  // an empty one, each shown on top of the one before.
  const std::vector<std::vector<core::ListedConnection>> ticks = {
      {Row("firefox", "1", 10), Row("ssh", "2"), Row("curl", "3", 30)},
      {Row("firefox", "1", 10), Row("nc", "4", 40), Row("curl", "3", 31)},     // one changed
      {Row("firefox", "1", 10)},                                               // fewer
      {Row("firefox", "1", 10), Row("a", "5"), Row("b", "6"), Row("c", "7")},  // more
      {},
  };
  for (const auto& rows : ticks) {
    // Taken before this tick is shown, so it can be compared with the item afterwards; it is null
    // on the first tick, when the list is still empty.
    QListWidgetItem* first = List(kProgramList)->item(0);
    // Row 0 is made current before each call, so the checks below show that ShowConnections leaves
    // no row current or selected in any of the four lists.
    List(kProgramList)->setCurrentRow(0);
    form.ShowConnections(rows);
    // Checked straight after the call with no event loop run: a list this short is filled at once.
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

// Many rows: more than a slice of the fill, whatever the machine.
std::vector<core::ListedConnection> ManyRows(const std::string& prefix, int count) {
  std::vector<core::ListedConnection> rows;
  for (int i = 0; i < count; ++i)
    rows.push_back(Row(prefix + std::to_string(i), std::to_string(i)));
  return rows;
}

TEST_F(ConnectionLists, ALargeListIsFilledAcrossTurnsOfTheEventLoopTheListsAgreeingRowForRow) {
  // The second pass shows 30000 rows over these 40000 and renames every seventh (indices 0, 7, 14,
  // ...). The renamed rows change in place and the last 10000 are removed.
  const auto first = ManyRows("a", 40000);
  // Most rows the same, some changed, fewer in all: changed in place, the
  // rest taken.
  auto second = ManyRows("a", 30000);
  for (size_t i = 0; i < second.size(); i += 7) {
    second[i].Name = "b" + std::to_string(i);
    second[i].Path = "/usr/bin/" + second[i].Name;
  }
  const std::vector<core::ListedConnection>* const lists[] = {&first, &second};
  for (const auto* rows : lists) {
    bool agreed = true;
    QTimer observer;
    // The zero-interval timer fires on each turn of the event loop while the fill runs. Once any
    // list's count differs from the path list's, agreed stays false.
    QObject::connect(&observer, &QTimer::timeout, [&] {
      // Between slices every list shows the same rows so far.
      const int shown = List(kPathList)->count();
      for (const char* list : {kProgramList, kProcessIdList, kRemoteList}) {
        agreed = agreed && List(list)->count() == shown;
      }
    });
    observer.start(0);
    bool done = false;
    const auto connection =
        QObject::connect(&form, &ui::Form1::ConnectionsShown, [&] { done = true; });
    form.ShowConnections(*rows);
    ASSERT_TRUE(RunEventsUntil([&] { return done; }, 60000));
    // The handler captures this pass's done by reference; disconnecting keeps it from firing on
    // the next pass.
    QObject::disconnect(connection);
    EXPECT_FALSE(form.FillingConnections());
    EXPECT_TRUE(agreed);
    const std::vector<std::vector<std::string>> shown = Shown();
    ASSERT_EQ(shown.size(), rows->size());
    for (size_t i = 0; i < rows->size(); ++i) {
      ASSERT_EQ(shown[i][0], (*rows)[i].Name) << i;
      ASSERT_EQ(shown[i][3], "/usr/bin/" + (*rows)[i].Name) << i;
    }
  }
}

TEST_F(ConnectionLists, ANewListSupersedesOneBeingFilledAndARowChosenMeanwhileShowsItsOwn) {
  form.ShowConnections(ManyRows("old", 40000));
  // The first list is filled completely, so the next two calls replace a full list.
  ASSERT_TRUE(RunEventsUntil([&] { return !form.FillingConnections(); }, 60000));
  // Superseded by the next call before it can finish; the checks at the end show that none of its
  // rows remain.
  form.ShowConnections(ManyRows("between", 40000));
  auto rows = ManyRows("new", 40000);
  rows.back().Name = "last";
  rows.back().Path = "/usr/bin/last";
  form.ShowConnections(rows);
  std::vector<std::pair<ui::ConnectionColumn, int>> changes;
  QObject::connect(&form, &ui::Form1::RowChanged, [&](ui::ConnectionColumn column, int row) {
    changes.emplace_back(column, row);
  });
  // A row the fill has not come to yet, chosen while it runs, shows what the
  // lists are to show there.
  const int chosen = List(kProgramList)->count() - 1;
  ASSERT_TRUE(form.FillingConnections());
  {
    List(kProgramList)->setCurrentRow(chosen);
    EXPECT_EQ(List(kProgramList)->item(chosen)->text().toStdString(),
              rows[static_cast<size_t>(chosen)].Name);
    EXPECT_EQ(List(kPathList)->item(chosen)->text().toStdString(),
              "/usr/bin/" + rows[static_cast<size_t>(chosen)].Name);
    // Choosing the row emits exactly one RowChanged.
    EXPECT_EQ(changes.size(), 1u);
  }
  ASSERT_TRUE(RunEventsUntil([&] { return !form.FillingConnections(); }, 60000));
  const std::vector<std::vector<std::string>> shown = Shown();
  ASSERT_EQ(shown.size(), rows.size());
  EXPECT_EQ(shown.front()[0], "new0");
  EXPECT_EQ(shown.back()[0], "last");

  // Emptied while being filled: nothing is left, and nothing comes back.
  form.ShowConnections(ManyRows("again", 40000));
  // Clearing stops the fill at once; the 50 ms of events that follow, with a condition that is
  // never true, give a leftover slice the chance to run, and the lists must stay empty.
  form.ClearConnections();
  EXPECT_FALSE(form.FillingConnections());
  RunEventsUntil([] { return false; }, 50);
  EXPECT_TRUE(Shown().empty());
}

}  // namespace
}  // namespace kv::test
