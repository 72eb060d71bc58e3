// The process inventory: who owns the connection being examined.

#include <QListWidget>

#include "monitor/ConnectionMonitor.h"
#include "platform/MessageBox.h"
#include "ui/Form1.h"

namespace kv::monitor {

void ConnectionMonitor::LookUpProcess() {
  ProcessIndex processes;
  platform::PlatformError error;
  if (!processes.Read(processes_, &error)) {
    ShowTableError(error);
    return;
  }
  if (Identify(processes, form_.State.ScanProcessId.toStdString()) == Identity::Other) {
    form_.List1->addItem(form_.State.MatchedProcessName);
    form_.List4->addItem(form_.State.MatchedProcessPath);
  }
}

ConnectionMonitor::Identity ConnectionMonitor::Identify(const ProcessIndex& index,
                                                        std::string_view processId) {
  auto& state = form_.State;
  const platform::ProcessRow* process = index.Find(processId);
  // Whatever is not known about this process shows as empty: a value left
  // from another process would name the wrong program.
  state.MatchedProcessName.clear();
  state.MatchedProcessPath.clear();
  state.OwnProcessMatched = false;
  if (process == nullptr) return Identity::Ended;
  if (process->Name) state.MatchedProcessName = QString::fromStdString(*process->Name);
  if (process->ExecutablePath) {
    state.MatchedProcessPath = QString::fromStdString(*process->ExecutablePath);
  }
  state.OwnProcessMatched = process->Name == settings_.OwnImageName;
  return state.OwnProcessMatched ? Identity::Own : Identity::Other;
}

void ConnectionMonitor::ShowTableError(const platform::PlatformError& error) {
  messages_.Show("Error " + std::to_string(error.number) + " (" + error.description + ")",
                 platform::kApplicationTitle, platform::MessageIcon::None);
}

}  // namespace kv::monitor
