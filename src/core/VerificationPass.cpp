#include "core/VerificationPass.h"

#include <charconv>
#include <limits>
#include <unordered_map>

#include "core/CaptureRow.h"
#include "core/ImageName.h"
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
    if (input.openEvents) {
      for (const EventConnection& made : *input.openEvents) {
        openEvents_.emplace(made.local + " " + made.remote, &made);
      }
    }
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
    if (input_.finishedEvents) {
      for (const EventConnection& made : *input_.finishedEvents) {
        ++result_.finishedRead;
        if (!Add(IdentifyFinished(made))) {
          result_.verdict = Verdict::Red;
          break;
        }
      }
    }
    return std::move(result_);
  }

 private:
  size_t Listed() const { return input_.rowsAlreadyListed + result_.rows.size(); }

  static uint16_t PortOf(std::string_view endpoint) {
    const size_t colon = endpoint.rfind(':');
    uint16_t port = 0;
    if (colon != std::string_view::npos) {
      std::from_chars(endpoint.data() + colon + 1, endpoint.data() + endpoint.size(), port);
    }
    return port;
  }

  // Counts and lists one external connection of the table; false when it
  // belongs to a suspicious program and the pass must stop.
  bool Count(const ConnectionRow& row, const CaptureLine& line) {
    ListedConnection listed = Identify(row, line);
    listed.Space = EscapeForDisplay(line.space);
    if (listed.owner == Owner::NoProcess) ++result_.heldByNoProcess;
    const auto made = openEvents_.find(row.LocalEndpoint + " " + listed.Endpoint);
    if (made != openEvents_.end()) {
      result_.seenCookies.push_back(made->second->cookie);
      // Parked where no descriptor table shows it: the kernel told who made it.
      if (listed.owner == Owner::NotVisible || listed.owner == Owner::NoProcess) {
        IdentifyByEvent(*made->second, &listed);
      }
    }
    return Add(std::move(listed));
  }

  // Counts and lists one connection; false when it belongs to a suspicious
  // program and the pass must stop.
  bool Add(ListedConnection listed) {
    if (result_.alertCount < std::numeric_limits<int16_t>::max()) ++result_.alertCount;
    const bool own = listed.owner == Owner::Own;
    if (!own) result_.rows.push_back(listed);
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
    if (TakeOwnProcess(id, &listed)) return listed;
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

  // A connection that ended or was refused before a check saw it.
  ListedConnection IdentifyFinished(const EventConnection& made) {
    ListedConnection listed;
    listed.Endpoint = made.remote;
    listed.LocalEndpoint = made.local;
    listed.State = "CLOSED";
    listed.seenBy = SeenBy::Event;
    listed.Ended = EndedText(made);
    if (input_.spaceOfNamespace)
      listed.Space = EscapeForDisplay(input_.spaceOfNamespace(made.netns));
    IdentifyByEvent(made, &listed);
    return listed;
  }

  // Who made a connection, as its events tell: the connecting process, or
  // for one made to this computer the owner of the listening socket.
  void IdentifyByEvent(const EventConnection& made, ListedConnection* listed) {
    ScanValues& values = result_.values;
    values.MatchedProcessName.clear();
    values.MatchedProcessPath.clear();
    rawName_.clear();
    if (made.accepted) {
      const uint32_t id = ListenerOf(made.localPort);
      const ProcessRow* process = id == 0 ? nullptr : index_.Find(id);
      if (process == nullptr) {
        listed->owner = Owner::NotVisible;
        listed->Name = kOwnerNotVisibleName;
        return;
      }
      listed->ProcessId = std::to_string(id);
      if (TakeOwnProcess(id, listed)) return;
      rawName_ = process->Name.value_or("");
      listed->Path = EscapeForDisplay(process->ExecutablePath.value_or(""));
      listed->StartTime = process->StartTime;
    } else if (made.pid == 0) {
      // Hidden from the user (hidepid), as the table hides its holder.
      listed->owner = Owner::NotVisible;
      listed->Name = kOwnerNotVisibleName;
      return;
    } else {
      listed->ProcessId = std::to_string(made.pid);
      if (TakeOwnProcess(made.pid, listed)) return;
      rawName_ = made.path ? std::string(FileNameOf(*made.path)) : made.command;
      // A name the process was started by is not proof of the file it ran.
      listed->Path =
          made.path ? EscapeForDisplay(*made.path) + (made.pathVerified ? "" : " (not verified)")
                    : "";
      listed->StartTime = made.start;
    }
    listed->owner = Owner::Program;
    listed->Name = EscapeForDisplay(rawName_);
    values.MatchedProcessName = listed->Name;
    values.MatchedProcessPath = listed->Path;
  }

  // The holder of the socket listening on port, from the table; 0 if none.
  uint32_t ListenerOf(uint16_t port) {
    if (!listenersRead_) {
      listenersRead_ = true;
      for (const CaptureLine& line : input_.capture->lines) {
        const ConnectionRow row = CutCaptureLine(line.text);
        if (row.ListenerProcessId.empty()) continue;
        listeners_.emplace(PortOf(row.LocalEndpoint),
                           ParseProcessId(row.ListenerProcessId).value_or(0));
      }
    }
    const auto found = listeners_.find(port);
    return found == listeners_.end() ? 0 : found->second;
  }

  bool TakeOwnProcess(uint32_t id, ListedConnection* listed) {
    if (!input_.isOwnProcess || !input_.isOwnProcess(id)) return false;
    result_.values.OwnProcessMatched = true;
    listed->owner = Owner::Own;
    return true;
  }

  const PassInput& input_;
  const ProgramList suspicious_;
  const ProcessIndex index_;
  PassResult result_;
  std::string rawName_;
  // The open connections the kernel told of, by "<local> <remote>".
  std::unordered_map<std::string, const EventConnection*> openEvents_;
  // The listening sockets' holders by port, as the table gave them.
  std::unordered_map<uint16_t, uint32_t> listeners_;
  bool listenersRead_ = false;
};

}  // namespace

PassResult RunVerificationPass(const PassInput& input) { return Pass(input).Run(); }

}  // namespace kv::core
