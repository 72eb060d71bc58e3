#include "actions/ProcessKill.h"

#include <QString>
#include <limits>

namespace kv::actions {
namespace {

// A file name is bytes; the lists show it decoded as UTF-8, with bytes that
// are not UTF-8 replaced. The name on the row is compared in that same form,
// so a program named in other bytes cannot escape "kill".
std::string AsListed(const std::string& name) { return QString::fromStdString(name).toStdString(); }

}  // namespace

bool KillProcessById(platform::ProcessControl& control, int32_t processId,
                     const std::string& expectedImageName, int16_t& KillOpenFailed) {
  KillOpenFailed = 0;
  const std::unique_ptr<platform::ProcessHandle> process = control.Open(processId);
  // A process that is not the program on the row is treated as one that could
  // not be opened: the one the user chose has ended.
  const std::optional<std::string> name = process ? process->ImageName() : std::nullopt;
  if (!name || AsListed(*name) != AsListed(expectedImageName)) {
    KillOpenFailed = -1;
    return false;
  }
  return process->Terminate();
}

std::optional<int32_t> ParseProcessId(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

std::string KillSelectedProcess(platform::ProcessControl& control,
                                const std::string& selectedProcessId,
                                const std::string& selectedImageName, int16_t& KillOpenFailed) {
  if (selectedProcessId.empty()) return kKillNoSelectionMessage;
  const std::optional<int32_t> processId = ParseProcessId(selectedProcessId);
  if (!processId) return kKillBadIdentifierMessage;
  if (KillProcessById(control, *processId, selectedImageName, KillOpenFailed)) {
    return kKillDoneMessage;
  }
  if (KillOpenFailed == -1) {
    KillOpenFailed = 0;
    return kKillAlreadyGoneMessage;
  }
  return kKillFailedMessage;
}

}  // namespace kv::actions
