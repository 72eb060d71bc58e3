// The verification pass: reads the capture, lists each external established
// connection with its process, counts them and paints the verdict.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <limits>
#include <optional>

#include "actions/ListSearch.h"
#include "monitor/CaptureRow.h"
#include "monitor/ConnectionMonitor.h"
#include "platform/MessageBox.h"
#include "ui/Form1.h"

namespace kv::monitor {
namespace {

// The monitor reads one file at a time, so it always gets the first free
// file number.
constexpr int kCaptureFileNumber = 1;

}  // namespace

struct ConnectionMonitor::Pass {
  QStringList suspicious;  // List10's rows, read once
  ProcessIndex processes;
  bool tableRead = false;
  bool tableFailed = false;
  // Green or yellow as the lines read so far decide it. It is painted once
  // the whole capture is read: a watch tick has just emptied the lists, so
  // painting it line by line flashed green ("no other program connected")
  // before the first established line of every pass.
  std::optional<Verdict> verdict;
};

void ConnectionMonitor::VerifyConnections() {
  if (passRunning_) return;
  passRunning_ = true;
  RunPass();
  passRunning_ = false;
}

void ConnectionMonitor::RunPass() {
  auto& state = form_.State;
  state.SelectedProcessId.clear();
  state.AlertCount = 0;
  const bool recheckDue = !sinceOnlineProbe_.isValid() ||
                          sinceOnlineProbe_.elapsed() >= settings_.OfflineRecheckSeconds * 1000LL;
  if (!state.Online && recheckDue) ProbeOnline(/*openHomePage=*/false);
  Yield();
  const std::string path = state.CapturePath.toStdString();
  Yield();
  form_.Text3->setText(QString::number(kCaptureFileNumber));
  // A missing or unreadable capture reads as nothing: no line, no colour.
  CaptureReader reader;
  const bool opened = reader.Open(path);
  Yield();
  if (opened) {
    ReadCapture(reader);
    FlushRows();
    ShowLog();
  }
  UpdatePeak();
}

void ConnectionMonitor::ReadCapture(CaptureReader& reader) {
  auto& state = form_.State;
  Pass pass;
  for (int row = 0; row < form_.List10->count(); ++row) {
    pass.suspicious.append(form_.List10->item(row)->text());
  }
  std::string line;
  do {
    reader.ReadLine(&line);
    YieldSoon();
    const ConnectionRow row = CutCaptureLine(line);
    if (row.IsTcp) {
      YieldSoon();
      if (row.IsEstablished) {
        state.ScanProcessId = QString::fromStdString(row.ScanProcessId);
        state.ScanRemoteEndpoint = QString::fromStdString(row.ScanRemoteEndpoint);
        // The suspicious program's line is not logged, nor anything after.
        if (!row.IsLoopback && !ListConnection(pass, row.ScanProcessId)) return;
      }
      // Green says no other program holds a connection: never after one
      // could not be identified.
      if (!pass.tableFailed && ListedRows() == 0) pass.verdict = Verdict::Green;
    }
    log_.Append(line);
    YieldSoon();
  } while (!reader.AtEnd());
  if (pass.verdict) ShowVerdict(*pass.verdict);
}

bool ConnectionMonitor::ListConnection(Pass& pass, std::string_view processId) {
  auto& state = form_.State;
  if (state.AlertCount < std::numeric_limits<int16_t>::max()) ++state.AlertCount;
  YieldSoon();
  // One read of the process table serves the whole pass. A failure is told
  // once; the pass then lists nothing more and withdraws its verdict, since
  // who owns the connections is not known.
  if (!pass.tableRead) {
    pass.tableRead = true;
    platform::PlatformError error;
    if (!pass.processes.Read(processes_, &error)) {
      pass.tableFailed = true;
      pass.verdict.reset();
      ShowTableError(error);
      ShowVerdict(Verdict::Neutral);
    }
  }
  if (pass.tableFailed) return true;
  const Identity identity = Identify(pass.processes, processId);
  if (identity != Identity::Own) AddConnectionRow(identity);
  YieldSoon();
  // A process that ended has no name to test; never test an earlier one's.
  if (identity == Identity::Other &&
      actions::FindListItem(pass.suspicious, state.MatchedProcessName, -1, true) != -1) {
    SuspiciousStop();
    return false;
  }
  if (identity != Identity::Own || ListedRows() > 0) pass.verdict = Verdict::Yellow;
  return true;
}

void ConnectionMonitor::AddConnectionRow(Identity identity) {
  const auto& state = form_.State;
  pendingNames_.append(identity == Identity::Ended ? QString::fromLatin1(kEndedProcessName)
                                                   : state.MatchedProcessName);
  pendingPaths_.append(state.MatchedProcessPath);
  pendingIds_.append(state.ScanProcessId.trimmed());
  pendingEndpoints_.append(state.ScanRemoteEndpoint.trimmed());
}

int ConnectionMonitor::ListedRows() const {
  return form_.List3->count() + static_cast<int>(pendingEndpoints_.size());
}

void ConnectionMonitor::FlushRows() {
  if (pendingEndpoints_.isEmpty()) return;
  form_.List1->addItems(pendingNames_);
  form_.List2->addItems(pendingIds_);
  form_.List3->addItems(pendingEndpoints_);
  form_.List4->addItems(pendingPaths_);
  pendingNames_.clear();
  pendingIds_.clear();
  pendingEndpoints_.clear();
  pendingPaths_.clear();
}

void ConnectionMonitor::SuspiciousStop() {
  const auto& state = form_.State;
  ShowVerdict(Verdict::Red);
  FlushRows();
  ShowLog();
  messages_.Show(
      "WARNING!!! your computer is hacked with the software " +
          state.MatchedProcessName.toStdString() + " located on your hard drive " +
          state.MatchedProcessPath.toStdString() +
          " by the remote computer IP address: " + state.ScanRemoteEndpoint.toStdString(),
      platform::kApplicationTitle, platform::MessageIcon::Critical);
  form_.Timer1->stop();
  form_.Command5->setText(QStringLiteral("ON"));
}

void ConnectionMonitor::ShowLog() {
  // Text1 is brought up to date once a pass: redrawing it for every line
  // would cost more than the rest of the pass.
  const RunningLog::Change change = log_.Commit();
  if (change.replace) {
    form_.Text1->setPlainText(QString::fromUtf8(log_.Text()));
    return;
  }
  if (change.added.empty()) return;
  // One edit block: the view then lays the new lines out once, not per line.
  QTextCursor cursor(form_.Text1->document());
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(
      QString::fromUtf8(change.added.data(), static_cast<qsizetype>(change.added.size())));
  cursor.endEditBlock();
}

void ConnectionMonitor::ShowVerdict(Verdict verdict) {
  if (!form_.Label4->text().isEmpty()) form_.Label4->setText(QString());
  if (form_.State.WatchPaused || painted_ == verdict) return;
  PaintVerdict(form_, verdict);
  painted_ = verdict;
}

void ConnectionMonitor::UpdatePeak() {
  auto& state = form_.State;
  if (state.AlertCount > state.AlertPeak) state.AlertPeak = state.AlertCount;
  form_.Label16->setText(QString::number(state.AlertPeak));
}

}  // namespace kv::monitor
