#include "core/VerificationPass.h"

#include <limits>

#include "core/CaptureRow.h"
#include "core/ProcessId.h"
#include "core/ProcessIndex.h"
#include "core/SuspiciousPrograms.h"
#include "core/Text.h"

namespace kv::core {
namespace {

class Pass {
 public:
  explicit Pass(const PassInput& input)
      : input_(input), suspicious_(*input.suspicious), index_(input.capture->processes) {
    result_.values = input.values;
  }

  PassResult Run() {
    for (const CaptureLine& line : input_.capture->lines) {
      const ConnectionRow row = CutCaptureLine(line.text);
      if (row.IsTcp) {
        // A socket its program closed is the system's to finish: nobody can
        // send or read on it any more.
        if (row.IsOpen && !(line.socket && line.holder == Holder::Orphan)) {
          result_.values.ScanProcessId = row.ScanProcessId;
          result_.values.ScanRemoteEndpoint = row.ScanRemoteEndpoint;
          if (!row.IsLoopback && !Count(row, line)) {
            result_.verdict = Verdict::Red;
            return std::move(result_);
          }
        }
        if (Listed() == 0) result_.verdict = Verdict::Green;
      }
      ++result_.loggedLines;
    }
    return std::move(result_);
  }

 private:
  size_t Listed() const { return input_.rowsAlreadyListed + result_.rows.size(); }

  // Counts and lists one external connection; false when it belongs to a
  // suspicious program and the pass must stop.
  bool Count(const ConnectionRow& row, const CaptureLine& line) {
    if (result_.alertCount < std::numeric_limits<int16_t>::max()) ++result_.alertCount;
    ListedConnection listed = Identify(row, line);
    const bool own = listed.owner == Owner::Own;
    if (!own) {
      listed.Space = EscapeForDisplay(line.space);
      if (listed.owner == Owner::NoProcess) ++result_.heldByNoProcess;
      result_.rows.push_back(listed);
    }
    if (listed.owner == Owner::Program && suspicious_.Find(rawName_) != -1) {
      result_.suspicious = std::move(listed);
      return false;
    }
    if (!own || Listed() > 0) result_.verdict = Verdict::Yellow;
    return true;
  }

  ListedConnection Identify(const ConnectionRow& row, const CaptureLine& line) {
    ScanValues& values = result_.values;
    ListedConnection listed;
    listed.ProcessId = std::string(TrimSpaces(row.ScanProcessId));
    listed.Endpoint = std::string(TrimSpaces(row.ScanRemoteEndpoint));
    listed.LocalEndpoint = row.LocalEndpoint;
    listed.State = row.State;
    // Whatever is not known about this process shows as empty: a value left
    // from another process would name the wrong program.
    values.MatchedProcessName.clear();
    values.MatchedProcessPath.clear();
    values.OwnProcessMatched = false;
    rawName_.clear();
    const uint32_t id = ParseProcessId(row.ScanProcessId).value_or(0);
    if (line.socket && line.holder == Holder::None) {
      listed.owner = Owner::NoProcess;
      listed.Name = kHeldByNoProcessName;
      return listed;
    }
    if (id == 0 || (line.socket && line.holder != Holder::Process)) {
      listed.owner = Owner::NotVisible;
      listed.Name = kOwnerNotVisibleName;
      return listed;
    }
    if (input_.isOwnProcess && input_.isOwnProcess(id)) {
      values.OwnProcessMatched = true;
      listed.owner = Owner::Own;
      return listed;
    }
    const ProcessRow* process = index_.Find(id);
    if (process == nullptr) {
      listed.owner = Owner::Ended;
      listed.Name = kEndedProcessName;
      return listed;
    }
    if (process->Name) {
      rawName_ = *process->Name;
      values.MatchedProcessName = EscapeForDisplay(*process->Name);
    }
    if (process->ExecutablePath) {
      values.MatchedProcessPath = EscapeForDisplay(*process->ExecutablePath);
    }
    listed.Name = values.MatchedProcessName;
    listed.Path = values.MatchedProcessPath;
    listed.StartTime = process->StartTime;
    return listed;
  }

  const PassInput& input_;
  const ProgramList suspicious_;
  const ProcessIndex index_;
  PassResult result_;
  std::string rawName_;
};

}  // namespace

PassResult RunVerificationPass(const PassInput& input) { return Pass(input).Run(); }

}  // namespace kv::core
