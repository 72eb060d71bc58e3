// The commands on the windows, through the aggregate the application builds.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "MainWindowFixture.h"
#include "actions/MainWindowActions.h"
#include "actions/WindowCommands.h"
#include "support/FakeProcessControl.h"
#include "support/RecordingUrlOpener.h"
#include "ui/FindControl.h"

using kv::ui::FindControl;

namespace kv::actions {
namespace {

class WindowCommandsTest : public test::MainWindowFixture {
 protected:
  WindowCommands& Windows() { return actions_.Windows(); }

  test::FakeProcessControl processes_;
  test::RecordingUrlOpener urls_;
  int quits_ = 0;
  MainWindowActions actions_{form,  state,    values, processes_,
                             urls_, messages, pinger, [this] { ++quits_; }};
};

TEST_F(WindowCommandsTest, TheToggleWidensAndNarrows) {
  FindControl<kv::ui::ElidedLabel>(form, "Label14")
      ->setText("This process is acceding to the remote computer:  x");
  FindControl<QPushButton>(form, "Command10")->click();
  EXPECT_EQ(form.WidthTwips(), 10820);
  EXPECT_EQ(FindControl<QPushButton>(form, "Command10")->text(), "<");
  EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, "Label14")->text(), ui::kInstructionText);

  FindControl<kv::ui::ElidedLabel>(form, "Label14")->setText("Remote computer unreachable");
  FindControl<QPushButton>(form, "Command10")->click();
  EXPECT_EQ(form.WidthTwips(), 2440);
  EXPECT_EQ(FindControl<QPushButton>(form, "Command10")->text(), ">");
  EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, "Label14")->text(),
            "Remote computer unreachable");

  // A width set from elsewhere counts as wide.
  form.SetWidthTwips(6000);
  FindControl<QPushButton>(form, "Command10")->click();
  EXPECT_EQ(form.WidthTwips(), 2440);
  EXPECT_EQ(FindControl<QPushButton>(form, "Command10")->text(), ">");
}

TEST_F(WindowCommandsTest, HelpOpensOnceAndAgainAfterItsQuit) {
  FindControl<QPushButton>(form, "Command6")->click();
  QPointer<ui::Form11> first = Windows().HelpWindow();
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(first->isVisible());
  FindControl<QPushButton>(form, "Command6")->click();
  EXPECT_EQ(Windows().HelpWindow(), first.data());

  ui::FindControl<QPushButton>(*first, "Command2")->click();
  EXPECT_EQ(Windows().HelpWindow(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  FindControl<QPushButton>(form, "Command6")->click();
  ASSERT_NE(Windows().HelpWindow(), nullptr);
  EXPECT_TRUE(Windows().HelpWindow()->isVisible());
}

TEST_F(WindowCommandsTest, TraceAndPlusOpenOneForensicWindowWithItsFirstTarget) {
  values.SelectedRemoteAddress = "203.0.113.5";
  FindControl<QPushButton>(form, "Command16")->click();
  ForensicWindow* first = Windows().Forensic();
  ASSERT_NE(first, nullptr);
  ui::FindControl<QListWidget>(first->Form(), "List1")->addItem("1   9 ms    203.0.113.5     ");

  values.SelectedRemoteAddress = "192.0.2.10";
  FindControl<QPushButton>(form, "Command16")->click();
  FindControl<QPushButton>(form, "Command12")->click();
  EXPECT_EQ(Windows().Forensic(), first);
  EXPECT_EQ(ui::FindControl<QLineEdit>(first->Form(), "TextIP")->text(), "203.0.113.5");
  EXPECT_EQ(ui::FindControl<QListWidget>(first->Form(), "List1")->count(), 1);
}

TEST_F(WindowCommandsTest, ReopeningAfterTheForensicWindowClosedLoadsItAfresh) {
  // Its "Quit", or closing it by the window frame.
  const std::function<void(ui::Form10&)> closers[] = {
      [](ui::Form10& window) { ui::FindControl<QPushButton>(window, "Command2")->click(); },
      [](ui::Form10& window) { window.close(); },
  };
  for (const auto& close : closers) {
    values = {"203.0.113.5", ""};
    FindControl<QPushButton>(form, "Command16")->click();
    QPointer<ForensicWindow> first = Windows().Forensic();
    ASSERT_FALSE(first.isNull());
    ui::FindControl<QListWidget>(first->Form(), "List1")->addItem("1   9 ms    203.0.113.5     ");
    close(first->Form());
    EXPECT_FALSE(first->Form().isVisible());
    EXPECT_EQ(Windows().Forensic(), nullptr);

    values = {"192.0.2.10", "gw.example.net"};
    FindControl<QPushButton>(form, "Command12")->click();
    ForensicWindow* second = Windows().Forensic();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ui::FindControl<QLineEdit>(second->Form(), "TextIP")->text(), "192.0.2.10");
    EXPECT_EQ(ui::FindControl<QLabel>(second->Form(), "Label6")->text(), "=> gw.example.net");
    EXPECT_EQ(ui::FindControl<QListWidget>(second->Form(), "List1")->count(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
  }
}

TEST_F(WindowCommandsTest, AlertResetClearsCountPeakAndLabel) {
  state.AlertCount = 4;
  state.AlertPeak = 7;
  FindControl<QLabel>(form, "Label16")->setText("7");
  FindControl<QPushButton>(form, "Command7")->click();
  EXPECT_EQ(FindControl<QLabel>(form, "Label16")->text(), "0");
  EXPECT_EQ(state.AlertCount, 0);
  EXPECT_EQ(state.AlertPeak, 0);
}

TEST_F(WindowCommandsTest, BothQuitButtonsEndTheProgramEvenWithWindowsOpen) {
  FindControl<QPushButton>(form, "Command16")->click();
  FindControl<QPushButton>(form, "Command6")->click();
  FindControl<QPushButton>(form, "Command2")->click();
  EXPECT_EQ(quits_, 1);
  FindControl<QPushButton>(form, "Command8")->click();
  EXPECT_EQ(quits_, 2);
}

}  // namespace
}  // namespace kv::actions
