// "kill" on real processes started by the test, through both buttons.

#include <unistd.h>

#include <QListWidget>
#include <QPushButton>
#include <csignal>
#include <fstream>
#include <memory>

#include "MainWindowFixture.h"
#include "actions/KillCommand.h"
#include "actions/ProcessKill.h"
#include "actions/SelectionLinkage.h"
#include "platform/ProcessTable.h"
#include "support/ChildProcess.h"
#include "support/Controls.h"
#include "support/FakeProcessControl.h"
#include "ui/FindControl.h"

using kv::ui::FindControl;
using namespace kv::test::controls;

namespace kv::actions {
namespace {

struct Button {
  const char* name;
};

class KillCommandTest : public test::MainWindowFixture, public testing::WithParamInterface<Button> {
 protected:
  // Shows the sleeping child as the only connection, selected, with the
  // start time the process table gives it (moved by startTimeShift).
  void ListChild(pid_t child, int64_t startTimeShift = 0) {
    std::optional<uint64_t> start = StartTimeOf(child);
    ASSERT_TRUE(start.has_value());
    *start += static_cast<uint64_t>(startTimeShift);
    Fill({{"sleep", QString::number(child), "203.0.113.5:443", "/usr/bin/sleep", start}});
    FindControl<QListWidget>(form, kRemoteList)->setCurrentRow(0);
  }

  static std::optional<uint64_t> StartTimeOf(pid_t processId) {
    std::vector<platform::ProcessRow> rows;
    if (!platform::MakeProcessTable()->ListProcesses(&rows)) return std::nullopt;
    for (const auto& row : rows) {
      if (row.ProcessId == static_cast<uint32_t>(processId)) return row.StartTime;
    }
    return std::nullopt;
  }

  // Presses the button under test with control behind it; the messages
  // shown, all with the information icon and the product title.
  std::vector<std::string> Press(platform::ProcessControl& control) {
    KillCommand command(form, state, control, messages);
    messages.shown.clear();
    FindControl<QPushButton>(form, GetParam().name)->click();
    return ShownTexts();
  }

  SelectionLinkage linkage_{form, state, values};
  std::unique_ptr<platform::ProcessControl> real_ = platform::MakeProcessControl();
};

using Messages = std::vector<std::string>;

TEST_P(KillCommandTest, KillsTheSelectedProcessOnce) {
  test::ChildProcess child;
  ListChild(child.Id());
  EXPECT_EQ(Press(*real_), (Messages{kKillDoneMessage}));
  // The kill takes effect a moment later; the second press then finds the
  // process gone, even before anyone reaped it.
  child.WaitUntilEnded();
  EXPECT_EQ(Press(*real_), (Messages{kKillAlreadyGoneMessage}));
  EXPECT_EQ(child.Reap(), SIGKILL);
  EXPECT_EQ(FindControl<QListWidget>(form, kProgramList)->count(), 1)
      << "the lists wait for the next verification";
}

TEST_P(KillCommandTest, TerminatesNothingWhenTheRowIsNotAProcessItCanKill) {
  struct Case {
    const char* what;
    int64_t startTimeShift;  // the listed start time against the real one
    QString selectedId;      // %1 stands for the child's identifier
    const char* message;
  };
  const Case cases[] = {
      {"nothing selected since the lists were filled", 0, "", kKillNoSelectionMessage},
      // The same identifier, the same name: another process all the same.
      {"identifier reused by a process started later", -1, "%1", kKillAlreadyGoneMessage},
      {"identifier not a number", 0, "%1x", kKillBadIdentifierMessage},
      {"identifier beyond 32 bits", 0, "4294967296", kKillBadIdentifierMessage},
      {"negative identifier (a process group)", 0, "-%1", kKillBadIdentifierMessage},
      {"identifier 0: the owner could not be seen", 0, "0", kKillOwnerNotVisibleMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ChildProcess child;
    ListChild(child.Id(), c.startTimeShift);
    state.SelectedProcessId = QString(c.selectedId).replace("%1", QString::number(child.Id()));
    EXPECT_EQ(Press(*real_), (Messages{c.message}));
    EXPECT_TRUE(child.Running());
  }
}

TEST_P(KillCommandTest, AReusedIdentifierEndsNothing) {
  // A listed process ends and a new one of the same name gets its identifier:
  // the system is asked for that very identifier next (ns_last_pid).
  if (geteuid() != 0) GTEST_SKIP() << "needs root to choose the next process identifier";
  pid_t listed = 0;
  std::optional<uint64_t> listedStart;
  std::unique_ptr<test::ChildProcess> reuser;
  for (int attempt = 0; attempt < 20 && !reuser; ++attempt) {
    test::ChildProcess first;
    listed = first.Id();
    listedStart = StartTimeOf(listed);
    kill(listed, SIGKILL);
    first.Reap();
    usleep(20000);  // a clock tick later: the start times differ
    std::ofstream("/proc/sys/kernel/ns_last_pid") << listed - 1;
    auto candidate = std::make_unique<test::ChildProcess>();
    if (candidate->Id() == listed) reuser = std::move(candidate);
  }
  if (!reuser) GTEST_SKIP() << "the system gave the identifier to another process each time";
  Fill({{"sleep", QString::number(listed), "203.0.113.5:443", "/usr/bin/sleep", listedStart}});
  FindControl<QListWidget>(form, kRemoteList)->setCurrentRow(0);
  EXPECT_EQ(Press(*real_), (Messages{kKillAlreadyGoneMessage}));
  EXPECT_TRUE(reuser->Running()) << "killed the innocent process that took the identifier";
}

TEST_P(KillCommandTest, AProcessThatMayNotBeEndedIsNotCalledDisconnected) {
  test::FakeProcessControl control;
  control.refused.insert(4242);
  Fill({{"putty.exe", "4242", "203.0.113.5:443", "", 901}});
  FindControl<QListWidget>(form, kRemoteList)->setCurrentRow(0);
  EXPECT_EQ(Press(control), (Messages{kKillRefusedMessage}));
  EXPECT_TRUE(control.terminated.empty());
}

TEST_P(KillCommandTest, ARefusedTerminationIsNotReportedAsDone) {
  test::FakeProcessControl control;
  control.processes[4242] = {901, false};
  Fill({{"svchost.exe", "4242", "203.0.113.5:443", "C:/svchost.exe", 901}});
  FindControl<QListWidget>(form, kRemoteList)->setCurrentRow(0);
  EXPECT_EQ(Press(control), (Messages{kKillFailedMessage}));
  EXPECT_TRUE(control.terminated.empty());
}

INSTANTIATE_TEST_SUITE_P(Twins, KillCommandTest,
                         testing::Values(Button{kKillButton}, Button{kNarrowKillButton}),
                         [](const testing::TestParamInfo<Button>& button) {
                           return std::string(button.param.name);
                         });

}  // namespace
}  // namespace kv::actions
