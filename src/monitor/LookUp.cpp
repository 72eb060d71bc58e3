// The process inventory: who owns the connection being examined.

#include "core/ProcessId.h"
#include "core/ProcessIndex.h"
#include "core/Text.h"
#include "monitor/ConnectionMonitor.h"
#include "platform/MessageBox.h"
#include "platform/ProcessTable.h"
#include "ui/Form1.h"

namespace kv::monitor {

void ConnectionMonitor::LookUpProcess() {
  std::vector<platform::ProcessRow> rows;
  if (const platform::Status read = processes_.ListProcesses(&rows); !read) {
    ShowTableError(read);
    return;
  }
  const core::ProcessIndex index(std::move(rows));
  auto& state = state_;
  // Whatever is not known about this process shows as empty: a value left
  // from another process would name the wrong program.
  state.MatchedProcessName.clear();
  state.MatchedProcessPath.clear();
  state.OwnProcessMatched = false;
  const uint32_t id = core::ParseProcessId(state.ScanProcessId.toStdString()).value_or(0);
  const core::ProcessRow* process = id != 0 ? index.Find(id) : nullptr;
  if (process == nullptr) return;
  state.OwnProcessMatched = IsOwnProcess(id);
  if (state.OwnProcessMatched) return;
  state.MatchedProcessName =
      QString::fromStdString(core::EscapeForDisplay(process->Name.value_or("")));
  state.MatchedProcessPath =
      QString::fromStdString(core::EscapeForDisplay(process->ExecutablePath.value_or("")));
  state.Listed.AddLookedUpProcess(state.MatchedProcessName.toStdString(),
                                  state.MatchedProcessPath.toStdString());
  form_.AddProcessRow(state.MatchedProcessName, state.MatchedProcessPath);
}

void ConnectionMonitor::ShowTableError(const platform::Status& error) {
  messages_.Show("Error " + std::to_string(error.number()) + " (" + error.text() + ")",
                 platform::kApplicationTitle, platform::MessageIcon::None);
}

}  // namespace kv::monitor
