#include "actions/WindowCommands.h"

#include <QLabel>
#include <QPushButton>

namespace kv::actions {
namespace {

void ShowAndRaise(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace

WindowCommands::WindowCommands(ui::Form1& form, const ui::ProgramValues& values,
                               probe::Pinger& pinger, platform::MessageBoxService& messages,
                               std::function<void()> quitProgram)
    : form_(form),
      values_(values),
      pinger_(pinger),
      messages_(messages),
      quitProgram_(std::move(quitProgram)) {
  connect(form_.Command10, &QPushButton::clicked, this, &WindowCommands::Command10_Click);
  connect(form_.Command6, &QPushButton::clicked, this, &WindowCommands::Command6_Click);
  connect(form_.Command16, &QPushButton::clicked, this, &WindowCommands::Command16_Click);
  connect(form_.Command12, &QPushButton::clicked, this, &WindowCommands::Command12_Click);
  connect(form_.Command7, &QPushButton::clicked, this, &WindowCommands::Command7_Click);
  connect(form_.Command2, &QPushButton::clicked, this, &WindowCommands::Command2_Click);
  connect(form_.Command8, &QPushButton::clicked, this, &WindowCommands::Command8_Click);
}

WindowCommands::~WindowCommands() {
  delete help_.data();
  // A window whose trace still runs destroys itself when the trace returns.
  if (forensic_ != nullptr && !forensic_->IsTracing()) delete forensic_.data();
}

ForensicWindow* WindowCommands::Forensic() const {
  return forensic_ != nullptr && !forensic_->IsUnloaded() ? forensic_.data() : nullptr;
}

void WindowCommands::Command10_Click() {
  // Any width but the narrow one counts as wide: the window manager may
  // have resized it.
  if (form_.WidthTwips() == kNarrowWidthTwips) {
    form_.SetWidthTwips(kWideWidthTwips);
    form_.Command10->setText("<");
    form_.Label14->setText(ui::kInstructionText);
  } else {
    form_.SetWidthTwips(kNarrowWidthTwips);
    form_.Command10->setText(">");
  }
}

void WindowCommands::Command6_Click() {
  if (help_ == nullptr) {
    help_ = new ui::Form11();
    // Its "Quit" deletes it later; from then on it counts as closed.
    connect(help_, &ui::Form11::Unloaded, this, [this] { help_ = nullptr; });
  }
  ShowAndRaise(*help_);
}

void WindowCommands::Command16_Click() { OpenForensicWindow(); }

void WindowCommands::Command12_Click() { OpenForensicWindow(); }

void WindowCommands::OpenForensicWindow() {
  if (Forensic() == nullptr) {
    forensic_ = new ForensicWindow(values_, pinger_, messages_);
  }
  ShowAndRaise(forensic_->Form());
}

void WindowCommands::Command7_Click() {
  form_.Label16->setText("0");
  form_.State.AlertCount = 0;
  form_.State.AlertPeak = 0;
}

void WindowCommands::Command2_Click() { quitProgram_(); }

void WindowCommands::Command8_Click() { quitProgram_(); }

}  // namespace kv::actions
