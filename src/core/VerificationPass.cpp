#include "core/VerificationPass.h"

#include <limits>
#include <unordered_map>

#include "core/CaptureRow.h"
#include "core/Endpoint.h"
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
      : input_(input),
        suspicious_(*input.suspicious),
        index_(input.capture->processes),
        holderFacts_(input.imageFacts ? index_.size() : 0) {
    if (input.openEvents) {
      for (const EventConnection& made : *input.openEvents) {
        openEvents_.emplace(made.local + " " + made.remote, &made);
      }
    }
  }

  PassResult Run() {
    // Room for a row a line: the rows are never moved while the list grows.
    result_.rows.reserve(input_.capture->lines.size() +
                         (input_.finishedEvents ? input_.finishedEvents->size() : 0));
    for (const CaptureLine& line : input_.capture->lines) {
      const ConnectionRow row = CutCaptureLine(line.text);
      if (row.IsTcp) {
        // A socket its program closed is the system's to finish: nobody can
        // send or read on it any more.
        if (row.IsOpen && !(line.socket && line.holder == Holder::Orphan)) {
          result_.lastProcessId = row.ScanProcessId;
          result_.lastRemoteEndpoint = row.ScanRemoteEndpoint;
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
      result_.rows.reserve(result_.rows.size() + input_.finishedEvents->size());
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

  // Counts and lists one external connection of the table; false when it
  // belongs to a suspicious program and the pass must stop.
  bool Count(const ConnectionRow& row, const CaptureLine& line) {
    ListedConnection listed = Identify(row, line);
    result_.lastWasOwn = listed.owner == Owner::Own;
    listed.Space = EscapeForDisplay(line.space);
    if (listed.owner == Owner::NoProcess) ++result_.heldByNoProcess;
    std::string ends = row.LocalEndpoint + " " + listed.Endpoint;
    const auto made = openEvents_.find(ends);
    listed.incoming = Listening(EndpointPort(row.LocalEndpoint)) ||
                      (made != openEvents_.end() && made->second->accepted);
    if (input_.openEvents) result_.listedEnds.insert(std::move(ends));
    if (made != openEvents_.end()) {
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
    const bool suspicious = listed.owner == Owner::Program && Known(&listed);
    if (suspicious) result_.suspicious = listed;
    if (!own) result_.rows.push_back(std::move(listed));
    if (suspicious) return false;
    if (!own || Listed() > 0) result_.verdict = Verdict::Yellow;
    return true;
  }

  ListedConnection Identify(const ConnectionRow& row, const CaptureLine& line) {
    ListedConnection listed;
    listed.ProcessId = std::string(TrimSpaces(row.ScanProcessId));
    listed.Endpoint = std::string(TrimSpaces(row.ScanRemoteEndpoint));
    listed.LocalEndpoint = row.LocalEndpoint;
    listed.State = row.State;
    // Whatever is not known about this process shows as empty: a value left
    // from another process would name the wrong program.
    rawName_.clear();
    holder_ = nullptr;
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
    holder_ = process;
    rawName_ = process->Name.value_or("");
    listed.Name = EscapeForDisplay(rawName_);
    listed.Path = EscapeForDisplay(process->ExecutablePath.value_or(""));
    listed.ImagePath = process->ExecutablePath.value_or("");
    listed.Image = process->Image;
    listed.ImageChanged = process->ImageChanged.value_or(0);
    listed.User = process->User;
    listed.StartTime = process->StartTime;
    return listed;
  }

  // What was read of the listed program's image, if anything. A process of
  // the table is looked up once a pass, however many connections it holds.
  const ImageFacts* FactsOf(const ListedConnection& listed) {
    if (!input_.imageFacts || !listed.Image) return nullptr;
    const auto find = [this](const ImageOf& key) -> const ImageFacts* {
      const auto found = input_.imageFacts->find(key);
      return found == input_.imageFacts->end() ? nullptr : &found->second;
    };
    if (holder_ == nullptr || holder_->Image != listed.Image ||
        holder_->ImageChanged.value_or(0) != listed.ImageChanged) {
      return find(ImageOf{ParseProcessId(listed.ProcessId).value_or(0), *listed.Image,
                          listed.StartTime.value_or(0), listed.ImageChanged});
    }
    HolderFacts& kept = holderFacts_[index_.Position(*holder_)];
    if (!kept.looked) {
      kept = {true, find(ImageOf{*holder_->ProcessId, *listed.Image, holder_->StartTime.value_or(0),
                                 listed.ImageChanged})};
    }
    return kept.facts;
  }

  // Whether the listed program is a known tool: by its name, or by what its
  // image was found to be, whatever it is called. Takes the image's facts
  // into the row.
  bool Known(ListedConnection* listed) {
    const ImageFacts* facts = FactsOf(*listed);
    if (facts) {
      listed->Sha256 = facts->sha256;
      listed->Mark = facts->mark;
      // Run through the loader: the process is named after the loader, the
      // program is what it runs. Its name is tested too.
      if (!facts->program.empty()) {
        const LoaderProgram& program = LoaderProgramOf(*facts);
        listed->Name = program.shownName;
        listed->Path = program.shownPath;
        if (SuspiciousName(program.name)) return true;
      }
    }
    if (SuspiciousName(rawName_)) return true;
    if (!input_.knownTools || !facts) return false;
    KnownToolMatch matched;
    const KnownToolMatch* match = facts->knownTool ? &*facts->knownTool : &matched;
    if (!facts->knownTool) {
      std::optional<std::string_view> sha256;
      if (!facts->sha256.empty()) sha256 = facts->sha256.str();
      matched = input_.knownTools->Match(FileNameOf(facts->program), sha256, facts->originalName);
    }
    if (!*match) return false;
    listed->KnownAs = KnownToolText(listed->Name, *match);
    return true;
  }

  // The program a loader-run process runs, as its rows show it: made fit to
  // show once a pass, however many connections the process holds.
  struct LoaderProgram {
    std::string name;
    std::string shownName;
    std::string shownPath;
  };
  const LoaderProgram& LoaderProgramOf(const ImageFacts& facts) {
    const auto [kept, fresh] = loaderPrograms_.try_emplace(&facts);
    if (fresh) {
      const std::string_view name = FileNameOf(facts.program);
      kept->second = {std::string(name), EscapeForDisplay(name), EscapeForDisplay(facts.program)};
    }
    return kept->second;
  }

  // Whether name is on the suspicious list. A flood of connections comes
  // from a few programs: each name is looked up once a pass.
  bool SuspiciousName(const std::string& name) const {
    const auto [known, fresh] = suspiciousNames_.try_emplace(name, false);
    if (fresh) known->second = suspicious_.Find(name) != -1;
    return known->second;
  }

  // A connection that ended or was refused before a check saw it.
  ListedConnection IdentifyFinished(const EventConnection& made) {
    ListedConnection listed;
    listed.Endpoint = made.remote;
    listed.LocalEndpoint = made.local;
    listed.State = "CLOSED";
    listed.seenBy = SeenBy::Event;
    listed.Ended = EndedText(made);
    if (input_.spaceOfNamespace) listed.Space = SpaceOf(made.netns);
    IdentifyByEvent(made, &listed);
    return listed;
  }

  // How a row shows the network namespace with this inode, asked once a
  // pass for each: the events of a flood come from a few namespaces.
  const std::string& SpaceOf(uint32_t netns) {
    const auto [space, fresh] = spaces_.try_emplace(netns);
    if (fresh) space->second = EscapeForDisplay(input_.spaceOfNamespace(netns));
    return space->second;
  }

  // Who made a connection, as its events tell: the connecting process, or
  // for one made to this computer the owner of the listening socket.
  void IdentifyByEvent(const EventConnection& made, ListedConnection* listed) {
    rawName_.clear();
    holder_ = nullptr;
    listed->incoming = made.accepted || Listening(made.localPort);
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
      holder_ = process;
      rawName_ = process->Name.value_or("");
      listed->Path = EscapeForDisplay(process->ExecutablePath.value_or(""));
      listed->ImagePath = process->ExecutablePath.value_or("");
      listed->Image = process->Image;
      listed->ImageChanged = process->ImageChanged.value_or(0);
      listed->User = process->User;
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
      listed->User = made.uid;
      if (made.pathVerified && made.path) {
        listed->ImagePath = *made.path;
        listed->Image = made.image;
      }
    }
    listed->owner = Owner::Program;
    listed->Name = EscapeForDisplay(rawName_);
  }

  // Whether a socket of the table listens on port.
  bool Listening(uint16_t port) {
    ListenerOf(port);
    return listeners_.count(port) != 0;
  }

  // The holder of the socket listening on port, from the table; 0 if none.
  uint32_t ListenerOf(uint16_t port) {
    if (!listenersRead_) {
      listenersRead_ = true;
      for (const CaptureLine& line : input_.capture->lines) {
        const ConnectionRow row = CutCaptureLine(line.text);
        if (row.ListenerProcessId.empty()) continue;
        listeners_.emplace(EndpointPort(row.LocalEndpoint),
                           ParseProcessId(row.ListenerProcessId).value_or(0));
      }
    }
    const auto found = listeners_.find(port);
    return found == listeners_.end() ? 0 : found->second;
  }

  bool TakeOwnProcess(uint32_t id, ListedConnection* listed) {
    if (!input_.isOwnProcess || !input_.isOwnProcess(id)) return false;
    listed->owner = Owner::Own;
    return true;
  }

  const PassInput& input_;
  const ProgramList suspicious_;
  const ProcessIndex index_;
  PassResult result_;
  std::string rawName_;
  // The table's process behind the row identified last, if any.
  const ProcessRow* holder_ = nullptr;
  // What was read of each indexed process's image, by its place in index_.
  struct HolderFacts {
    bool looked = false;
    const ImageFacts* facts = nullptr;
  };
  std::vector<HolderFacts> holderFacts_;
  std::unordered_map<const ImageFacts*, LoaderProgram> loaderPrograms_;
  // The open connections the kernel told of, by "<local> <remote>".
  std::unordered_map<std::string, const EventConnection*> openEvents_;
  // The listening sockets' holders by port, as the table gave them.
  std::unordered_map<uint16_t, uint32_t> listeners_;
  bool listenersRead_ = false;
  // What was found of names and namespaces so far in this pass.
  mutable std::unordered_map<std::string, bool> suspiciousNames_;
  std::unordered_map<uint32_t, std::string> spaces_;
};

}  // namespace

PassResult RunVerificationPass(const PassInput& input) { return Pass(input).Run(); }

}  // namespace kv::core
