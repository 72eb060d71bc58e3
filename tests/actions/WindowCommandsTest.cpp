// The commands on the windows, through the aggregate the application builds.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "MainWindowFixture.h"
#include "actions/MainWindowActions.h"
#include "actions/WindowCommands.h"
#include "support/Controls.h"
#include "support/FakeProcessControl.h"
#include "support/RecordingUrlOpener.h"
#include "ui/FindControl.h"

using kv::ui::FindControl;
using namespace kv::test::controls;

namespace kv::actions {
namespace {

// Fixture that builds the aggregate the application uses, with a fake process control, a recording
// URL opener and a quit callback that only counts, so quitting never ends the test run.
class WindowCommandsTest : public test::MainWindowFixture {
 protected:
  // The window commands part of the aggregate, for the calls and getters the buttons do not
  // expose.
  WindowCommands& Windows() { return actions_.Windows(); }

  test::FakeProcessControl processes_;
  test::RecordingUrlOpener urls_;
  int quits_ = 0;
  MainWindowActions actions_{form,  state,    values, processes_,
                             urls_, messages, pinger, [this] { ++quits_; }};
};

// Narrow (2440 twips) to wide (10820) turns the button to "<" and puts the instruction text back
// on the message line; wide to narrow turns it to ">" and keeps whatever message is shown.
TEST_F(WindowCommandsTest, TheToggleWidensAndNarrows) {
  FindControl<kv::ui::ElidedLabel>(form, kMessageLine)
      ->setText("This process is acceding to the remote computer:  x");
  FindControl<QPushButton>(form, kWidthButton)->click();
  EXPECT_EQ(form.WidthTwips(), 10820);
  EXPECT_EQ(FindControl<QPushButton>(form, kWidthButton)->text(), "<");
  EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text(), ui::kInstructionText);

  FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->setText("Remote computer unreachable");
  FindControl<QPushButton>(form, kWidthButton)->click();
  EXPECT_EQ(form.WidthTwips(), 2440);
  EXPECT_EQ(FindControl<QPushButton>(form, kWidthButton)->text(), ">");
  EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text(),
            "Remote computer unreachable");

  // A width set from elsewhere counts as wide.
  form.SetWidthTwips(6000);
  FindControl<QPushButton>(form, kWidthButton)->click();
  EXPECT_EQ(form.WidthTwips(), 2440);
  EXPECT_EQ(FindControl<QPushButton>(form, kWidthButton)->text(), ">");
}

// The help window is made once and reused; its Quit drops the aggregate's pointer at once, while
// the object itself goes only when deferred deletes run.
TEST_F(WindowCommandsTest, HelpOpensOnceAndAgainAfterItsQuit) {
  FindControl<QPushButton>(form, kHelpButton)->click();
  QPointer<ui::Form11> first = Windows().HelpWindow();
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(first->isVisible());
  FindControl<QPushButton>(form, kHelpButton)->click();
  EXPECT_EQ(Windows().HelpWindow(), first.data());

  ui::FindControl<QPushButton>(*first, kHelpQuitButton)->click();
  EXPECT_EQ(Windows().HelpWindow(), nullptr);
  // Runs the pending deleteLater, after which the QPointer must read null, showing the window was
  // actually destroyed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  FindControl<QPushButton>(form, kHelpButton)->click();
  ASSERT_NE(Windows().HelpWindow(), nullptr);
  EXPECT_TRUE(Windows().HelpWindow()->isVisible());
}

// A second trace click and an explicit open, both with another address, must reuse the same
// forensic window without reloading it.
TEST_F(WindowCommandsTest, TraceAndOpeningAgainKeepOneForensicWindowWithItsFirstTarget) {
  values.SelectedRemoteAddress = "203.0.113.5";
  FindControl<QPushButton>(form, kTraceButton)->click();
  ForensicWindow* first = Windows().Forensic();
  ASSERT_NE(first, nullptr);
  // A hand-added row marks the window: a reload would empty the list, so a count of 1 later proves
  // none happened.
  ui::FindControl<QListWidget>(first->Form(), kTraceList)->addItem("1   9 ms    203.0.113.5     ");

  values.SelectedRemoteAddress = "192.0.2.10";
  FindControl<QPushButton>(form, kTraceButton)->click();
  Windows().OpenForensicWindow();
  EXPECT_EQ(Windows().Forensic(), first);
  EXPECT_EQ(ui::FindControl<QLineEdit>(first->Form(), kTargetAddress)->text(), "203.0.113.5");
  EXPECT_EQ(ui::FindControl<QListWidget>(first->Form(), kTraceList)->count(), 1);
}

TEST_F(WindowCommandsTest, ReopeningAfterTheForensicWindowClosedLoadsItAfresh) {
  // Its "Quit", or closing it by the window frame.
  const std::function<void(ui::Form10&)> closers[] = {
      [](ui::Form10& window) {
        ui::FindControl<QPushButton>(window, kForensicQuitButton)->click();
      },
      [](ui::Form10& window) { window.close(); },
  };
  for (const auto& close : closers) {
    // The first value is the remote address and the second the host name, shown in the forensic
    // window as "=> name".
    values = {"203.0.113.5", ""};
    FindControl<QPushButton>(form, kTraceButton)->click();
    QPointer<ForensicWindow> first = Windows().Forensic();
    ASSERT_FALSE(first.isNull());
    ui::FindControl<QListWidget>(first->Form(), kTraceList)
        ->addItem("1   9 ms    203.0.113.5     ");
    // Either way of closing must hide the window and clear the aggregate's pointer at once, so the
    // next open builds a new window.
    close(first->Form());
    EXPECT_FALSE(first->Form().isVisible());
    EXPECT_EQ(Windows().Forensic(), nullptr);

    values = {"192.0.2.10", "gw.example.net"};
    Windows().OpenForensicWindow();
    ForensicWindow* second = Windows().Forensic();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ui::FindControl<QLineEdit>(second->Form(), kTargetAddress)->text(), "192.0.2.10");
    EXPECT_EQ(ui::FindControl<QLabel>(second->Form(), kTargetName)->text(), "=> gw.example.net");
    // The new window starts with an empty trace list and the current selection, not the one it was
    // first opened with.
    EXPECT_EQ(ui::FindControl<QListWidget>(second->Form(), kTraceList)->count(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
  }
}

// ResetAlerts zeroes the count, the peak and the peak label together.
TEST_F(WindowCommandsTest, AlertResetClearsCountPeakAndLabel) {
  state.AlertCount = 4;
  state.AlertPeak = 7;
  FindControl<QLabel>(form, kAlertPeak)->setText("7");
  Windows().ResetAlerts();
  EXPECT_EQ(FindControl<QLabel>(form, kAlertPeak)->text(), "0");
  EXPECT_EQ(state.AlertCount, 0);
  EXPECT_EQ(state.AlertPeak, 0);
}

// These hidden buttons are not wired to the reset or trace commands: clicking them leaves count,
// peak, label and the forensic window as they were.
TEST_F(WindowCommandsTest, HiddenButtonsRunNothing) {
  state.AlertCount = 4;
  state.AlertPeak = 7;
  FindControl<QLabel>(form, kAlertPeak)->setText("7");
  FindControl<QPushButton>(form, kAlertResetButton)->click();
  FindControl<QPushButton>(form, kHiddenTraceButton)->click();
  EXPECT_EQ(FindControl<QLabel>(form, kAlertPeak)->text(), "7");
  EXPECT_EQ(state.AlertCount, 4);
  EXPECT_EQ(state.AlertPeak, 7);
  EXPECT_EQ(Windows().Forensic(), nullptr);
}

// Each quit button calls the callback once per click, whether or not the forensic and help windows
// are still open.
TEST_F(WindowCommandsTest, BothQuitButtonsEndTheProgramEvenWithWindowsOpen) {
  FindControl<QPushButton>(form, kTraceButton)->click();
  FindControl<QPushButton>(form, kHelpButton)->click();
  FindControl<QPushButton>(form, kQuitButton)->click();
  EXPECT_EQ(quits_, 1);
  FindControl<QPushButton>(form, kNarrowQuitButton)->click();
  EXPECT_EQ(quits_, 2);
}

}  // namespace
}  // namespace kv::actions
