// The four lists kept on one row, and the selection values taken from it.

#include <QLabel>

#include "MainWindowFixture.h"
#include "actions/SelectionLinkage.h"
#include "support/Controls.h"
#include "ui/FindControl.h"

using kv::ui::FindControl;
using namespace kv::test::controls;

namespace kv::actions {
namespace {

const std::vector<test::ConnectionRow> kThreeConnections = {
    {"firefox", "2101", "198.51.100.7:443", "/usr/lib/firefox/firefox"},
    {"ssh", "40233", "192.0.2.10:22", "/usr/bin/ssh"},
    {"curl", "1234567", "203.0.113.5:443", "/usr/bin/curl"},
};

class SelectionLinkageTest : public test::MainWindowFixture {
 protected:
  SelectionLinkageTest() {
    FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->setText("instructions");
  }

  void ExpectSelected(const QString& address, const QString& name, const QString& id) {
    EXPECT_EQ(values.SelectedRemoteAddress, address);
    EXPECT_EQ(state.SelectedProcessName, name);
    EXPECT_EQ(state.SelectedProcessId, id);
  }

  SelectionLinkage linkage{form, state, values};
};

TEST_F(SelectionLinkageTest, ClickingARowWithNothingSelectedLinksEveryList) {
  Fill(kThreeConnections);
  ClickProgramRow(2);
  EXPECT_EQ(CurrentRows(), (std::vector<int>{2, 2, 2, 2}));
  ExpectSelected("203.0.113.5", "curl", "1234567");
  EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text(), "");
}

TEST_F(SelectionLinkageTest, SelectingFromAnyListByCodeGivesTheSameEndState) {
  for (QListWidget* first :
       {FindControl<QListWidget>(form, kProgramList), FindControl<QListWidget>(form, kRemoteList),
        FindControl<QListWidget>(form, kPathList)}) {
    SCOPED_TRACE(first->objectName().toStdString());
    Fill(kThreeConnections);
    values = {};
    state.SelectedProcessId.clear();
    state.SelectedProcessName.clear();
    first->setCurrentRow(1);
    EXPECT_EQ(CurrentRows(), (std::vector<int>{1, 1, 1, 1}));
    ExpectSelected("192.0.2.10", "ssh", "40233");
  }
}

TEST_F(SelectionLinkageTest, ARepeatClickRunsOnlyTheProgramRowHandler) {
  Fill(kThreeConnections);
  ClickProgramRow(1);
  // Marks that only RemoteRowChosen would overwrite, and an identifier that
  // ProgramRowChosen must take again from what the row lists; a list's text
  // changed by hand is not read.
  values.SelectedRemoteAddress = "kept address";
  state.SelectedProcessName = "kept name";
  state.SelectedProcessId = "stale";
  FindControl<QListWidget>(form, kProcessIdList)->item(1)->setText("777");
  FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->setText("lookup result");

  ClickProgramRow(1);
  EXPECT_EQ(CurrentRows(), (std::vector<int>{1, 1, 1, 1}));
  ExpectSelected("kept address", "kept name", "40233");
  EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text(), "");
}

TEST_F(SelectionLinkageTest, SelectionValuesOutliveARefillUntilTheNextSelection) {
  Fill(kThreeConnections);
  ClickProgramRow(0);
  // A verification empties the identifier and refills the lists.
  state.SelectedProcessId.clear();
  Fill({{"nc", "99", "203.0.113.99:4444", "/usr/bin/nc"}, kThreeConnections[1]});
  EXPECT_EQ(CurrentRows(), (std::vector<int>{-1, -1, -1, -1}));
  ExpectSelected("198.51.100.7", "firefox", "");

  ClickProgramRow(0);
  ExpectSelected("203.0.113.99", "nc", "99");
}

TEST_F(SelectionLinkageTest, RemoteAddressesOfUnusualRowsThroughTheLists) {
  Fill({{"a", "1", ":443", "/a"}, {"b", "2", "[2001:db8::1]:443", "/b"}});
  ClickProgramRow(0);
  EXPECT_EQ(values.SelectedRemoteAddress, "");
  ClickProgramRow(1);
  EXPECT_EQ(values.SelectedRemoteAddress, "2001:db8::1");
}

TEST_F(SelectionLinkageTest, ListsOfUnequalLengthSelectWhatExists) {
  // A process looked up alone is listed by name and path only: the name and
  // path lists have a row the identifier and endpoint lists lack.
  Fill({kThreeConnections[0], kThreeConnections[1]});
  state.Listed.AddLookedUpProcess("bash", "/usr/bin/bash");
  form.AddProcessRow("bash", "/usr/bin/bash");
  ClickProgramRow(2);
  EXPECT_EQ(CurrentRows(), (std::vector<int>{2, -1, -1, 2}));
  EXPECT_EQ(state.SelectedProcessId, "");

  // The endpoint list's row 1 is the second connection, whose name the
  // program list shows on the same row.
  FindControl<QListWidget>(form, kRemoteList)->setCurrentRow(1);
  EXPECT_EQ(CurrentRows(), (std::vector<int>{1, 1, 1, 1}));
  ExpectSelected("192.0.2.10", "ssh", "40233");
}

}  // namespace
}  // namespace kv::actions
