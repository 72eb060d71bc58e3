#pragma once
// The behaviour of the forensic trace window: it loads with the selected
// remote address, traces the route to it on "start", keeps the rows in the
// trace log on "save  Log", and unloads on "Quit". It owns its Form10.
//
// The window keeps its target and the rows its trace handed it: the trace
// goes to the address taken at load, and the log holds the rows as the
// trace made them, whatever became of the list that shows them.
//
// The trace runs from the window's event loop and never holds it, so every
// button can be pressed while it runs: "start" is ignored then, "save  Log"
// writes the rows so far, and "Quit" stops the trace at once and unloads the
// window.

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/CaptureReport.h"
#include "core/ListedConnection.h"
#include "monitor/ProgramValues.h"
#include "platform/MessageBox.h"
#include "probe/Pinger.h"
#include "probe/TraceRowSink.h"
#include "probe/TraceRun.h"
#include "ui/Form10.h"

namespace kv::actions {

inline constexpr const char* kForensicLoadedCaption = "Kelvaro - FORENSIC - Ready for trace";
inline constexpr const char* kForensicTracingCaption =
    "Please wait while tracing the way used by this remote connection to reach your computer...";
inline constexpr const char* kForensicReadyCaption = "Kelvaro - FORENSIC - Ready";
inline constexpr const char* kTraceLogSavedMessage =
    "Saved! Keep this file in case of \"suspicion of computer hacking\" for police investigation";
// A failed save says this, then ": " and the system's reason.
inline constexpr const char* kTraceLogErrorMessage = "Error 12";
inline constexpr int kTraceMaxHops = 50;

// What the main window knew when the forensic window was opened: the
// connection chosen and the last check's capture, for the evidence bundle.
struct EvidenceContext {
  std::optional<core::ListedConnection> connection;
  std::shared_ptr<const core::CaptureReport> capture;
};

class ForensicWindow : public QObject, private probe::TraceRowSink {
  Q_OBJECT
 public:
  // Creates the window and runs its load step; it is not shown yet. Its
  // boxes belong to its Form10 (made with messages.ForWindow).
  ForensicWindow(const monitor::ProgramValues& values, probe::Pinger& pinger,
                 platform::MessageBoxService& messages, EvidenceContext evidence = {});
  ~ForensicWindow() override;

  ui::Form10& Form() { return *form_; }
  // True from "Quit" on: the window is gone for the user, even before the
  // event loop destroys it.
  bool IsUnloaded() const { return unloaded_; }
  bool IsTracing() const { return tracing_; }

  // Takes the selected remote address and the name last found as the target.
  void Load();
  // "start": traces the route to the target, unless a trace runs already.
  void StartTrace();
  // "save  Log": writes the rows so far to the trace log and, beside it, an
  // evidence bundle (its folder and its manifest's SHA-256 are said after
  // the designed text), and says how it went. A bundle that fails leaves
  // the trace log saved, and says so.
  void SaveLog();
  // "Quit", or closing the window by its frame: stops a running trace and
  // unloads the window.
  void Unload();

 signals:
  // A trace started by "start" has ended (its last row is in).
  void TraceEnded();

 private:
  // The trace's rows are kept, and shown in the window's list.
  void TraceStarted() override;
  void RowAdded(const std::string& row) override;
  void RowChanged(int index, const std::string& row) override;
  void TraceFinished(const std::optional<probe::ProbeFailure>& failure);
  // Writes the evidence bundle in directory, off the window's thread; the
  // text that follows the designed "Saved!" message.
  std::string SaveEvidence(const std::string& directory);

  const monitor::ProgramValues& values_;
  probe::Pinger& pinger_;
  std::unique_ptr<ui::Form10> form_;
  std::unique_ptr<platform::MessageBoxService> ownMessages_;
  platform::MessageBoxService& messages_;
  QPointer<probe::TraceRun> trace_;
  // The remote computer taken at load: its address and the name shown.
  std::string targetAddress_;
  QString targetName_;
  std::vector<std::string> rows_;
  EvidenceContext evidence_;
  bool tracing_ = false;
  bool unloaded_ = false;
};

}  // namespace kv::actions
