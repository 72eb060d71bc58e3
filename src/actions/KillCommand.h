#pragma once
// The twin "kill" buttons of the main window: Command9 (wide view) and
// Command17 (narrow view) end the program of the selected connection and say
// how it went.

#include <QObject>

#include "platform/MessageBox.h"
#include "platform/ProcessControl.h"
#include "ui/Form1.h"
#include "ui/ProgramValues.h"

namespace kv::actions {

class KillCommand : public QObject {
  Q_OBJECT
 public:
  KillCommand(ui::Form1& form, ui::ProgramValues& values, platform::ProcessControl& control,
              platform::MessageBoxService& messages);

  void Command9_Click();
  void Command17_Click();

 private:
  void KillSelected();

  ui::Form1& form_;
  ui::ProgramValues& values_;
  platform::ProcessControl& control_;
  platform::MessageBoxService& messages_;
};

}  // namespace kv::actions
