// "kill" on real processes started by the test, through both buttons.

#include <QListWidget>
#include <QPushButton>
#include <csignal>

#include "MainWindowFixture.h"
#include "actions/KillCommand.h"
#include "actions/ProcessKill.h"
#include "actions/SelectionLinkage.h"
#include "support/ChildProcess.h"
#include "support/FakeProcessControl.h"

namespace kv::actions {
namespace {

struct Button {
  const char* name;
  QPushButton* ui::Form1::*control;
};

class KillCommandTest : public test::MainWindowFixture, public testing::WithParamInterface<Button> {
 protected:
  // Shows the sleeping child as the only connection, selected.
  void ListChild(const test::ChildProcess& child, const QString& shownName = "sleep") {
    Fill({{shownName, QString::number(child.Id()), "203.0.113.5:443", "/usr/bin/sleep"}});
    form.List3->setCurrentRow(0);
  }

  // Presses the button under test with control behind it; the messages
  // shown, all with the information icon and the product title.
  std::vector<std::string> Press(platform::ProcessControl& control) {
    KillCommand command(form, values, control, messages);
    messages.shown.clear();
    (form.*GetParam().control)->click();
    return ShownTexts();
  }

  SelectionLinkage linkage_{form, values};
  std::unique_ptr<platform::ProcessControl> real_ = platform::MakeProcessControl();
};

using Messages = std::vector<std::string>;

TEST_P(KillCommandTest, KillsTheSelectedProcessOnce) {
  test::ChildProcess child;
  ListChild(child);
  values.KillOpenFailed = -1;  // left over from nothing: the kill resets it
  EXPECT_EQ(Press(*real_), (Messages{kKillDoneMessage}));
  // The kill takes effect a moment later; the second press then finds the
  // process gone, even before anyone reaped it.
  child.WaitUntilEnded();
  EXPECT_EQ(Press(*real_), (Messages{kKillAlreadyGoneMessage}));
  EXPECT_EQ(values.KillOpenFailed, 0);
  EXPECT_EQ(child.Reap(), SIGKILL);
  EXPECT_EQ(form.List1->count(), 1) << "the lists wait for the next verification";
}

TEST_P(KillCommandTest, TerminatesNothingWhenTheRowIsNotAProcessItCanKill) {
  struct Case {
    const char* what;
    QString shownName;
    QString selectedId;  // %1 stands for the child's identifier
    const char* message;
  };
  const Case cases[] = {
      {"nothing selected since the lists were filled", "sleep", "", kKillNoSelectionMessage},
      {"identifier reused by another program", "firefox", "%1", kKillAlreadyGoneMessage},
      {"identifier not a number", "sleep", "%1x", kKillBadIdentifierMessage},
      {"identifier beyond 32 bits", "sleep", "4294967296", kKillBadIdentifierMessage},
      {"negative identifier (a process group)", "sleep", "-%1", kKillBadIdentifierMessage},
      {"identifier 0 (our own process group)", "sleep", "0", kKillAlreadyGoneMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ChildProcess child;
    ListChild(child, c.shownName);
    form.State.SelectedProcessId = QString(c.selectedId).replace("%1", QString::number(child.Id()));
    EXPECT_EQ(Press(*real_), (Messages{c.message}));
    EXPECT_EQ(values.KillOpenFailed, 0);
    EXPECT_TRUE(child.Running());
  }
}

TEST_P(KillCommandTest, ARefusedTerminationIsNotReportedAsDone) {
  test::FakeProcessControl control;
  control.processes[4242] = {"svchost.exe", false};
  Fill({{"svchost.exe", "4242", "203.0.113.5:443", "C:/svchost.exe"}});
  form.List3->setCurrentRow(0);
  EXPECT_EQ(Press(control), (Messages{kKillFailedMessage}));
  EXPECT_EQ(values.KillOpenFailed, 0) << "the process was opened";
  EXPECT_TRUE(control.terminated.empty());
}

INSTANTIATE_TEST_SUITE_P(Twins, KillCommandTest,
                         testing::Values(Button{"Command9", &ui::Form1::Command9},
                                         Button{"Command17", &ui::Form1::Command17}),
                         [](const testing::TestParamInfo<Button>& button) {
                           return std::string(button.param.name);
                         });

}  // namespace
}  // namespace kv::actions
