#pragma once
// The twin "kill" buttons of the main window, one in the wide view and one
// in the narrow view, end the program of the selected connection and say
// how it went.

#include <QObject>

#include "monitor/MainWindowState.h"
#include "monitor/ProgramValues.h"
#include "platform/MessageBox.h"
#include "platform/ProcessControl.h"
#include "ui/Form1.h"

namespace kv::actions {

class KillCommand : public QObject {
  Q_OBJECT
 public:
  KillCommand(ui::Form1& form, const monitor::MainWindowState& state,
              platform::ProcessControl& control, platform::MessageBoxService& messages);

  // "kill", in either view.
  void KillSelected();

 private:
  const monitor::MainWindowState& state_;
  platform::ProcessControl& control_;
  platform::MessageBoxService& messages_;
};

}  // namespace kv::actions
