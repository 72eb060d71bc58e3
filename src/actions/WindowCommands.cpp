/*
 * Wires the main window's window-level buttons and a Ctrl+H shortcut to handlers that toggle the
 * view, quit, or open the help, forensic and history windows. Each child window is held in a
 * QPointer, which reads null once that window object is deleted. Forensic() and History() also
 * count a window that reports itself unloaded as closed.
 */
#include "actions/WindowCommands.h"

#include <QShortcut>
#include <ctime>

namespace kv::actions {
namespace {

// Showing alone can leave an already open window behind others, so raising and activating bring it
// to the front with the keyboard focus.
void ShowAndRaise(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace

WindowCommands::WindowCommands(ui::Form1& form, monitor::MainWindowState& state,
                               const monitor::ProgramValues& values, probe::Pinger& pinger,
                               platform::MessageBoxService& messages,
                               std::function<void()> quitProgram)
    : form_(form),
      state_(state),
      values_(values),
      pinger_(pinger),
      messages_(messages),
      quitProgram_(std::move(quitProgram)) {
  connect(&form_, &ui::Form1::WidthToggleClicked, this, &WindowCommands::ToggleWidth);
  connect(&form_, &ui::Form1::HelpClicked, this, &WindowCommands::OpenHelp);
  connect(&form_, &ui::Form1::TraceClicked, this, &WindowCommands::OpenForensicWindow);
  // Either "Quit" (wide or narrow view) ends the program.
  connect(&form_, &ui::Form1::QuitClicked, this, &WindowCommands::Quit);
  // The main window's designed controls are all taken: the history has a key.
  auto* history = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), &form_);
  // Because the shortcut is a child of the main window, it is deleted with that window and fires
  // only while that window is active.
  history->setObjectName("HistoryShortcut");
  connect(history, &QShortcut::activated, this, &WindowCommands::OpenHistory);
}

WindowCommands::~WindowCommands() {
  // Deleting through data() does nothing for a window that is already gone, since its QPointer
  // then holds null.
  delete help_.data();
  // A running trace goes with its window.
  delete forensic_.data();
  delete history_.data();
}

ForensicWindow* WindowCommands::Forensic() const {
  return forensic_ != nullptr && !forensic_->IsUnloaded() ? forensic_.data() : nullptr;
}

void WindowCommands::ToggleWidth() {
  if (form_.ShowsNarrowView()) {
    form_.ShowWideView();
  } else {
    form_.ShowNarrowView();
  }
}

void WindowCommands::OpenHelp() {
  if (help_ == nullptr) {
    help_ = new ui::Form11();
    // Its "Quit" deletes it later; from then on it counts as closed.
    connect(help_, &ui::Form11::Unloaded, this, [this] { help_ = nullptr; });
  }
  ShowAndRaise(*help_);
}

void WindowCommands::OpenForensicWindow() {
  if (Forensic() == nullptr) {
    // The selected connection and the last capture are passed only when the window is created, so
    // reopening a live window does not refresh them.
    forensic_ = new ForensicWindow(values_, pinger_, messages_,
                                   {state_.SelectedConnection, state_.LastCapture});
  }
  ShowAndRaise(forensic_->Form());
}

HistoryBrowser* WindowCommands::History() const {
  return history_ != nullptr && !history_->IsUnloaded() ? history_.data() : nullptr;
}

void WindowCommands::OpenHistory() {
  // The period is recomputed on every opening, so a reopened history window ends at the current
  // time.
  const auto now = static_cast<int64_t>(std::time(nullptr));
  const int64_t from = core::DefaultHistoryStart(state_.WatchOnSince, now);
  if (History() == nullptr) {
    history_ = new HistoryBrowser(messages_, from, now);
  } else {
    history_->ShowPeriod(from, now);
  }
  ShowAndRaise(history_->Window());
}

void WindowCommands::ResetAlerts() {
  form_.ShowAlertPeak(0);
  state_.AlertCount = 0;
  state_.AlertPeak = 0;
}

void WindowCommands::Quit() { quitProgram_(); }

}  // namespace kv::actions
