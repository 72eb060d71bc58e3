#pragma once
// A real main window with the program-wide values, fake echo and name
// services behind a real Pinger, and recorded message boxes; the tests build
// the commands they exercise on it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "monitor/MainWindowState.h"
#include "monitor/ProgramValues.h"
#include "probe/Pinger.h"
#include "support/Controls.h"
#include "support/FakeEchoService.h"
#include "support/FakeNameService.h"
#include "support/RecordingMessageBox.h"
#include "ui/FindControl.h"
#include "ui/Form1.h"

namespace kv::test {

// One connection as the verification lists it.
struct ConnectionRow {
  QString name;      // the program list
  QString id;        // the hidden identifier list
  QString endpoint;  // the remote address list
  QString path;      // the path list
  // When the listed process started, kept with the identifier for "kill".
  std::optional<uint64_t> startTime = std::nullopt;
};

class MainWindowFixture : public testing::Test {
 protected:
  MainWindowFixture() { form.SetWidthTwips(2440); }

  // Clears the four lists and what they show, and fills them, as a
  // verification does.
  void Fill(const std::vector<ConnectionRow>& rows) {
    std::vector<core::ListedConnection> listed;
    for (const ConnectionRow& row : rows) {
      listed.push_back({row.name.toStdString(), row.id.toStdString(), row.endpoint.toStdString(),
                        row.path.toStdString(), core::Owner::Program, row.startTime});
    }
    state.Listed.Clear();
    state.Listed.AddConnections(listed);
    form.ClearConnections();
    form.AddConnections(listed);
  }

  std::vector<QListWidget*> Lists() {
    std::vector<QListWidget*> lists;
    for (const char* name : {kProgramList, kProcessIdList, kRemoteList, kPathList}) {
      lists.push_back(ui::FindControl<QListWidget>(form, name));
    }
    return lists;
  }

  std::vector<int> CurrentRows() {
    std::vector<int> rows;
    for (QListWidget* list : Lists()) rows.push_back(list->currentRow());
    return rows;
  }

  // A user's mouse click on a row of the program list (press and release).
  void ClickProgramRow(int row) {
    if (!form.isVisible()) {
      form.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    QListWidgetItem* item = kv::ui::FindControl<QListWidget>(form, kProgramList)->item(row);
    ASSERT_NE(item, nullptr);
    kv::ui::FindControl<QListWidget>(form, kProgramList)->scrollToItem(item);
    QTest::mouseClick(
        kv::ui::FindControl<QListWidget>(form, kProgramList)->viewport(), Qt::LeftButton, {},
        kv::ui::FindControl<QListWidget>(form, kProgramList)->visualItemRect(item).center());
  }

  // The texts of the message boxes shown, each checked to be an action
  // command's box: information icon and the product title.
  std::vector<std::string> ShownTexts() const {
    std::vector<std::string> texts;
    for (const ShownMessage& shown : messages.shown) {
      EXPECT_EQ(shown.title, "Kelvaro");
      EXPECT_EQ(shown.icon, platform::MessageIcon::Information);
      texts.push_back(shown.text);
    }
    return texts;
  }

  ui::Form1 form;
  monitor::MainWindowState state;
  monitor::ProgramValues values;
  FakeEchoService echo;
  FakeNameService names;
  RecordingMessageBox messages;
  probe::Pinger pinger{echo, names};
};

}  // namespace kv::test
