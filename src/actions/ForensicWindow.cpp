#include "actions/ForensicWindow.h"

#include <filesystem>
#include <string>
#include <vector>

#include "monitor/ProbeMessages.h"
#include "probe/TraceLog.h"

namespace kv::actions {

ForensicWindow::ForensicWindow(const monitor::ProgramValues& values, probe::Pinger& pinger,
                               platform::MessageBoxService& messages, EvidenceContext evidence)
    : values_(values),
      pinger_(pinger),
      form_(std::make_unique<ui::Form10>()),
      ownMessages_(messages.ForWindow(static_cast<QWidget*>(form_.get()))),
      messages_(*ownMessages_),
      evidence_(std::move(evidence)) {
  connect(form_.get(), &ui::Form10::StartClicked, this, &ForensicWindow::StartTrace);
  connect(form_.get(), &ui::Form10::SaveClicked, this, &ForensicWindow::SaveLog);
  connect(form_.get(), &ui::Form10::QuitClicked, this, &ForensicWindow::Unload);
  connect(form_.get(), &ui::Form10::CloseRequested, this, &ForensicWindow::Unload);
  Load();
}

ForensicWindow::~ForensicWindow() {
  delete trace_;  // before the window it writes into
  form_->disconnect(this);
}

void ForensicWindow::Load() {
  form_->setWindowTitle(kForensicLoadedCaption);
  targetAddress_ = values_.SelectedRemoteAddress.toStdString();
  // The last name found, even when it was found for another connection.
  targetName_ =
      values_.RemoteHostName.isEmpty() ? values_.SelectedRemoteAddress : values_.RemoteHostName;
  form_->ShowTarget(values_.SelectedRemoteAddress, targetName_);
}

void ForensicWindow::StartTrace() {
  if (tracing_ || unloaded_) return;
  tracing_ = true;
  form_->setWindowTitle(kForensicTracingCaption);
  trace_ = pinger_.TraceRoute(
      targetAddress_, kTraceMaxHops, *this, this,
      [this](const std::optional<probe::ProbeFailure>& failure) { TraceFinished(failure); });
}

void ForensicWindow::TraceFinished(const std::optional<probe::ProbeFailure>& failure) {
  if (failure) {
    const QPointer<ForensicWindow> alive(this);
    monitor::TellProbeFailure(messages_, *failure);
    // The box waits for the user, who may have closed the window meanwhile.
    if (alive.isNull() || unloaded_) return;
  }
  tracing_ = false;
  form_->setWindowTitle(kForensicReadyCaption);
  emit TraceEnded();
}

void ForensicWindow::SaveLog() {
  std::string path;
  platform::Status saved = probe::TraceLogPath(&path);
  if (saved) saved = probe::WriteTraceLog(path, rows_);
  // The list shows the rows saved as read one by one: the last is selected.
  form_->SelectLastTraceRow();
  std::string said =
      saved ? kTraceLogSavedMessage : std::string(kTraceLogErrorMessage) + ": " + saved.text();
  if (saved) {
    const QPointer<ForensicWindow> alive(this);
    said += SaveEvidence(std::filesystem::path(path).parent_path().string());
    // Closed by the user while the bundle was written.
    if (alive.isNull() || unloaded_) return;
  }
  messages_.Show(said, platform::kProductTitle, platform::MessageIcon::Information);
}

void ForensicWindow::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  // A running trace stops here: nothing of it waits on.
  delete trace_;
  tracing_ = false;
  form_->hide();
  deleteLater();
}

void ForensicWindow::TraceStarted() {
  rows_.clear();
  form_->TraceStarted();
}

void ForensicWindow::RowAdded(const std::string& row) {
  rows_.push_back(row);
  form_->AddTraceRow(QString::fromStdString(row));
}

void ForensicWindow::RowChanged(int index, const std::string& row) {
  if (index < 0 || static_cast<size_t>(index) >= rows_.size()) return;
  rows_[static_cast<size_t>(index)] = row;
  form_->ChangeTraceRow(index, QString::fromStdString(row));
}

}  // namespace kv::actions
