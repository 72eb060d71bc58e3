// The verification pass: takes the fresh report of this run's helper, runs
// the pass over it, and shows what it found.

#include <utility>

#include "core/SuspiciousPrograms.h"
#include "monitor/CaptureRunner.h"
#include "monitor/ConnectionMonitor.h"
#include "monitor/OffTheWindowThread.h"
#include "platform/KernelEvents.h"
#include "platform/MessageBox.h"
#include "ui/Form1.h"

namespace kv::monitor {
namespace {

// The monitor reads one capture at a time, so it always gets the first free
// file number.
constexpr int kCaptureFileNumber = 1;

constexpr const char* kNoDataPrefix = "NO DATA - the connections cannot be checked: ";

// One pass's work, done off the window's thread: the helper's report read
// (where the capture came as output) and the pass run over it.
struct PassWork {
  std::shared_ptr<const core::CaptureReport> report;
  std::shared_ptr<const core::ImageFactsMap> imageFacts;
  std::shared_ptr<const std::string> output;
  core::PassInput input;
  std::shared_ptr<const std::vector<core::EventConnection>> openEvents;
  std::shared_ptr<const std::vector<core::EventConnection>> finishedEvents;
  core::PassResult result;
  ui::ConnectionTexts texts;  // what the lists show of result.rows
  std::string error;          // the report could not be read

  PassWork Run() const {
    PassWork done = *this;
    if (!done.report) {
      auto parsed = core::ParseCaptureReport(*output, &done.error);
      if (!parsed) return done;
      done.report = std::make_shared<const core::CaptureReport>(std::move(*parsed));
    }
    done.input.capture = done.report.get();
    done.input.openEvents = done.openEvents.get();
    done.input.imageFacts = done.imageFacts.get();
    done.input.finishedEvents = done.finishedEvents.get();
    done.result = core::RunVerificationPass(done.input);
    done.texts = ui::ConnectionTextsOf(done.result.rows);
    return done;
  }
};

}  // namespace

void ConnectionMonitor::VerifyConnections() {
  if (passRunning_ || passWanted_) return;
  // Only a fresh capture gives a verdict: take one, and verify once it is in
  // (or along with the one already on its way).
  passWanted_ = true;
  TakeSnapshot();
}

void ConnectionMonitor::RunPass() {
  passRunning_ = true;
  auto& state = state_;
  state.SelectedProcessId.clear();
  state.SelectedConnection.reset();
  state.SelectedProcessStartTime.reset();
  state.AlertCount = 0;
  const bool recheckDue = !sinceOnlineProbe_.isValid() ||
                          sinceOnlineProbe_.elapsed() >= settings_.OfflineRecheckSeconds * 1000LL;
  if (!state.Online && recheckDue) ProbeOnline(/*openHomePage=*/false);
  form_.ShowFileNumber(kCaptureFileNumber);
  const bool clear = clearBeforePass_;
  clearBeforePass_ = false;

  std::string reason;
  const core::CaptureOutcome* outcome = capture_.Usable(clock_.elapsed(), &reason);
  if (!outcome) {
    ShowNoData(reason);
    UpdatePeak();
    passRunning_ = false;
    return;
  }

  core::PassInput input;
  // The fixed list the load step shows in its hidden list of suspicious names; the window is
  // not asked for it back.
  input.suspicious = &tools_.Names();
  input.knownTools = &tools_;
  const uint32_t ownProcessId = settings_.OwnProcessId;
  input.isOwnProcess = [ownProcessId](uint32_t id) { return id == ownProcessId; };
  // A tick lists afresh: the window and its model keep the last rows until
  // the new ones are in, and then the window changes only what changed.
  input.rowsAlreadyListed = clear ? 0 : state.Listed.ConnectionCount();
  input.spaceOfNamespace = [](uint32_t inode) { return platform::NetworkNamespaceOf(inode); };
  // The connections that ended unseen since the last check are this one's
  // to list, whatever becomes of it.
  core::EventBacklog backlog = events_.TakeBacklog();
  // Reading the helper's report and the pass itself take tens of
  // milliseconds for a large capture: off the window's thread, on copies.
  PassWork work{
      .report = outcome->report,
      .imageFacts = imageFacts_,
      .output = outcome->output,
      .input = input,
      .openEvents = std::make_shared<const std::vector<core::EventConnection>>(events_.Open()),
      .finishedEvents =
          std::make_shared<const std::vector<core::EventConnection>>(std::move(backlog.finished)),
      .result = {},
      .texts = {},
      .error = {},
  };
  auto run = [&work]() { return work.Run(); };
  PassWork done = RunOffTheWindowThread(run);
  if (!done.error.empty()) {
    events_.PutBack(*work.finishedEvents, 0);
    ShowNoData(done.error);
    UpdatePeak();
    passRunning_ = false;
    return;
  }
  const std::shared_ptr<const core::CaptureReport>& capture = done.report;
  disposer_.Dispose(std::exchange(state.LastCapture, capture));
  core::PassResult& result = done.result;

  ClearNoData();
  disposer_.Dispose(events_.MarkSeen(std::move(result.listedEnds)));
  events_.PutBack(*work.finishedEvents, result.finishedRead);
  // The log keeps only its last part: lines it would drop at once are not
  // added (a large capture's would be most of them).
  size_t firstLogged = result.loggedLines;
  for (size_t kept = 0; firstLogged > 0 && kept < RunningLog::kDefaultLimit / 2;) {
    kept += capture->lines[--firstLogged].text.size() + 2;
  }
  for (size_t i = firstLogged; i < result.loggedLines; ++i) log_.Append(capture->lines[i].text);
  // What the process look-up ("afficher process") takes: the last row read.
  if (!result.lastProcessId.empty()) {
    state.ScanProcessId = QString::fromStdString(result.lastProcessId);
    state.ScanRemoteEndpoint = QString::fromStdString(result.lastRemoteEndpoint);
    state.OwnProcessMatched = result.lastWasOwn;
  }
  state.AlertCount = result.alertCount;
  if (clear) {
    disposer_.Dispose(form_.ShowConnections(std::move(done.texts)));
  } else {
    form_.AddConnections(std::move(done.texts));
  }
  ShowLog();
  ShowHiding(result.heldByNoProcess);
  ShowEventLosses(backlog);
  RequestImages(result.rows);
  // Before a warning waits for its answer: what was seen is told at once.
  emit Checked(result.rows, result.alertCount,
               result.suspicious.has_value() && !result.rows.empty());
  if (clear) disposer_.Dispose(std::exchange(state.Listed, {}));
  state.Listed.AddConnections(std::move(result.rows));
  if (result.suspicious) {
    SuspiciousStop(*result.suspicious);
  } else if (result.verdict) {
    ShowVerdict(*result.verdict);
  }
  UpdatePeak();
  passRunning_ = false;
  // A known tool's image was read while this pass ran: check again now.
  const bool recheck = recheckAfterPass_ && !result.suspicious;
  recheckAfterPass_ = false;
  if (recheck) {
    clearBeforePass_ = true;
    VerifyConnections();
  }
}

bool ConnectionMonitor::IsOwnProcess(uint32_t processId) const {
  return processId == settings_.OwnProcessId;
}

void ConnectionMonitor::SuspiciousStop(const core::ListedConnection& row) {
  ShowVerdict(core::Verdict::Red);
  // A program in another network namespace (a container) says which one.
  // A tool known by its content is named as it runs and as what it is.
  const std::string& program = row.KnownAs.empty() ? row.Name : row.KnownAs;
  messages_.Show("WARNING!!! your computer is hacked with the software " + program +
                     " located on your hard drive " + core::ShownPath(row) +
                     " by the remote computer IP address: " + row.Endpoint,
                 platform::kApplicationTitle, platform::MessageIcon::Critical);
  SetWatching(false);
}

void ConnectionMonitor::ClearListed() {
  disposer_.Dispose(std::exchange(state_.Listed, {}));
  form_.ClearConnections();
}

void ConnectionMonitor::ShowHiding(size_t heldByNoProcess) {
  // An ordinary program holds its connections; one that no process holds
  // was parked out of sight on purpose. Said on the message line while it
  // lasts, and the instructions come back once it is gone.
  if (heldByNoProcess > 0) {
    form_.ShowMessage(QString::number(heldByNoProcess) +
                      QStringLiteral(" connection(s) held by no process: a program may be "
                                     "hiding them"));
    hidingShown_ = true;
  } else if (hidingShown_) {
    form_.ShowInstructions();
    hidingShown_ = false;
  }
}

void ConnectionMonitor::ShowNoData(const std::string& reason) {
  // A failure is never shown as a calm result: no list, no colour, and the
  // reason in view until a good capture comes.
  ClearListed();
  if (painted_ != core::Verdict::Neutral) {
    form_.PaintVerdict(core::Verdict::Neutral);
    painted_ = core::Verdict::Neutral;
  }
  form_.ShowNoData(QString::fromStdString(kNoDataPrefix + reason));
  noData_ = true;
}

void ConnectionMonitor::ClearNoData() {
  if (!noData_) return;
  form_.ClearNoData();
  noData_ = false;
}

void ConnectionMonitor::ShowLog() {
  // The running log is brought up to date once a pass: redrawing it for every line
  // would cost more than the rest of the pass.
  const RunningLog::Change change = log_.Commit();
  if (change.replace) {
    form_.SetLogText(QString::fromUtf8(log_.Text()));
    return;
  }
  if (change.added.empty()) return;
  form_.AppendLogText(
      QString::fromUtf8(change.added.data(), static_cast<qsizetype>(change.added.size())));
}

void ConnectionMonitor::ShowVerdict(core::Verdict verdict) {
  form_.ClearVerdictText();
  if (state_.WatchPaused || painted_ == verdict) return;
  form_.PaintVerdict(verdict);
  painted_ = verdict;
}

void ConnectionMonitor::UpdatePeak() {
  auto& state = state_;
  if (state.AlertCount > state.AlertPeak) state.AlertPeak = state.AlertCount;
  form_.ShowAlertPeak(state.AlertPeak);
}

}  // namespace kv::monitor
