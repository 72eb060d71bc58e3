#include "actions/KillCommand.h"

#include "actions/ProcessKill.h"

namespace kv::actions {

KillCommand::KillCommand(ui::Form1& form, const monitor::MainWindowState& state,
                         platform::ProcessControl& control, platform::MessageBoxService& messages)
    : state_(state), control_(control), messages_(messages) {
  connect(&form, &ui::Form1::KillClicked, this, &KillCommand::KillSelected);
}

void KillCommand::KillSelected() {
  // The process listed on the selected row is the one that may be killed;
  // its identifier may belong to another process by now.
  const std::string message = KillSelectedProcess(control_, state_.SelectedProcessId.toStdString(),
                                                  state_.SelectedProcessStartTime);
  messages_.Show(message, platform::kProductTitle, platform::MessageIcon::Information);
}

}  // namespace kv::actions
