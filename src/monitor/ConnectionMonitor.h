#pragma once
// The connection monitor of the main window: start-up, the connection
// snapshot, the process inventory, the verification with its verdict colours
// and the watch mode. It binds to the window's controls and reaches the
// system only through the services it is given, so the application passes
// the real ones and the tests fakes.
//
// Everything runs on the user-interface thread, and nothing here waits: a
// capture is taken by a helper process whose end comes back through the event
// loop, and a pass runs on the capture once it is in. A verdict is given only
// on a fresh capture that this run's own helper reported writing; anything
// else is "no data", shown as such in the window until a good capture comes.
// A tick or a verification that falls due while a pass or a capture runs is
// skipped, never nested.

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/CaptureState.h"
#include "core/EventConnections.h"
#include "core/ImageFacts.h"
#include "core/KnownTools.h"
#include "core/VerificationPass.h"
#include "monitor/Disposer.h"
#include "monitor/MainWindowState.h"
#include "monitor/ProgramValues.h"
#include "monitor/RunningLog.h"
#include "platform/Status.h"

namespace kv::platform {
class ImageInspector;
struct ImageFindings;
class MessageBoxService;
class ProcessTable;
class UrlOpener;
class Status;
}  // namespace kv::platform

namespace kv::probe {
class Pinger;
}

namespace kv::ui {
class Form1;
}

namespace kv::monitor {

class CaptureRunner;
class EventSource;

struct MonitorSettings {
  std::string ReferenceHost;  // probed to decide whether we are online
  std::string HomePage;       // "/index1.html" under it is shown in the window
  uint32_t OwnProcessId = 0;  // this program: its connections are not listed
  // While offline, a pass asks the reference host again only when this long
  // has gone by since the last ask: the network is not asked once a second
  // for a host that does not answer.
  int OfflineRecheckSeconds = 60;
  // The capture helper, which hashes the images of other users' programs
  // the window program may not read; empty: only what we may read ourselves.
  std::string HashHelperPath = {};
};

class ConnectionMonitor : public QObject {
  Q_OBJECT
 public:
  // Connects the window's watch button and its watch tick to the operations
  // below. Every reference must outlive the
  // monitor.
  ConnectionMonitor(ui::Form1& form, MainWindowState& state, ProgramValues& values,
                    CaptureRunner& captures, platform::ProcessTable& processes,
                    platform::UrlOpener& urls, platform::MessageBoxService& messages,
                    probe::Pinger& pinger, MonitorSettings settings);
  ~ConnectionMonitor() override;

  // The window's load step: resets the state record, empties the capture
  // file, asks whether we are online (once the answer is in, and it is yes,
  // the home page is shown inside the window and opened once in the default
  // browser; the load step does not wait for it), fills the hidden list of suspicious names, makes
  // the window topmost and narrow, and takes the first snapshot. A failure when the question cannot
  // be asked (no thread for it): the program cannot start.
  platform::Status Load();

  // Starts a capture into the capture file, unless one is on its way.
  void TakeSnapshot();

  // Follows every connection as the kernel makes it, from now on, through
  // source (which must outlive the monitor): each check then also lists the
  // connections that ended or were refused since the one before it, unseen.
  // Where events cannot be had the message line says why, once, and the
  // checks go on with the connection table alone.
  void FollowKernelEvents(EventSource& source);

  // Looks State.ScanProcessId up in the process table: sets MatchedProcessName,
  // MatchedProcessPath and OwnProcessMatched, and adds the name to the program
  // list and the path to the path list unless it is this program. A table that cannot be read
  // shows "Error <number> (<description>)" and changes nothing.
  void LookUpProcess();

  // One pass over the capture: lists every external established connection
  // with its process in the four connection lists, counts them, and paints the verdict;
  // a suspicious program stops the pass and the watch with a warning. Takes
  // a capture and runs once it is in.
  void VerifyConnections();

  // "ON": clears the lists, starts the watch and verifies at once.
  // "II": pauses the watch and shows neutral colours.
  void ToggleWatch();

  // One tick of the watch: takes a capture, then lists it afresh.
  void WatchTick();

  // Says something the user must know on the message line, beside what it
  // says already of the same kind (events that cannot be had, lines of the
  // known-tools files, a journal that cannot be written), until "ON" puts the
  // instructions back.
  void Tell(const QString& notice);

  // True while the window shows "no data" instead of a verdict.
  bool ShowsNoData() const { return noData_; }
  // True while watch mode runs ("II" shown, the tick on).
  bool Watching() const { return watching_; }

 signals:
  // Each probe of the reference host (at start-up, and while offline from a
  // pass) once its answer is in: whether we are online now, and whether the
  // echo service could be opened at all (openError says why not). The probes
  // of the passes never show a message box; a status line can show this.
  void OnlineProbed(bool online, bool echoServiceOpened, const QString& openError);
  // Each check once its rows are shown: the connections it listed (also
  // those listed before a suspicious program stopped it), its alert count,
  // and whether a known tool stopped it (then its row is the last).
  void Checked(const std::vector<core::ListedConnection>& rows, int alertCount, bool suspicious);

 private:
  // Asks the reference host for an echo, without waiting for the answer; a
  // failure when no thread can be started for it (a pass asks again later).
  platform::Status ProbeOnline(bool openHomePage);
  void ShowOnline(bool answered, bool openHomePage);
  void CaptureFinished(const core::CaptureOutcome& outcome, int64_t startedMs);
  void RunPass();
  void ShowNoData(const std::string& reason);
  // Empties the lists and what they show.
  void ClearListed();
  // Starts or stops watch mode, and shows it on the window.
  void SetWatching(bool watching);
  void ClearNoData();
  bool IsOwnProcess(uint32_t processId) const;
  void SuspiciousStop(const core::ListedConnection& row);
  // Tells on the message line how many listed connections no process holds.
  void ShowHiding(size_t heldByNoProcess);
  // Tells on the message line of connections the events could not give.
  void ShowEventLosses(const core::EventBacklog& backlog);
  // Asks the event source for the events it holds back, where one is
  // followed: a capture is on its way, and its pass lists what ended since.
  void AskForEvents();
  // The known tools from their files, and the worker that reads each listed
  // program's image; what cannot be had is said on the message line.
  void StartIdentities();
  // Asks for the image of every listed program not read or asked for yet.
  void RequestImages(const std::vector<core::ListedConnection>& rows);
  // An image read: kept for the next checks; a known tool that is listed
  // now starts a check at once, which turns the window red.
  void TakeImageFindings(const platform::ImageFindings& findings);
  void ShowLog();
  void ShowVerdict(core::Verdict verdict);
  void UpdatePeak();
  void ShowTableError(const platform::Status& error);

  ui::Form1& form_;
  MainWindowState& state_;
  ProgramValues& values_;
  CaptureRunner& captures_;
  platform::ProcessTable& processes_;
  platform::UrlOpener& urls_;
  platform::MessageBoxService& messages_;
  probe::Pinger& pinger_;
  MonitorSettings settings_;

  std::string directoryError_;  // why the capture file's directory cannot be used
  core::CaptureState capture_;
  QElapsedTimer clock_;
  int64_t captureStartedMs_ = 0;
  bool passRunning_ = false;
  bool passWanted_ = false;  // a pass runs as soon as the capture on its way is in
  bool clearBeforePass_ = false;
  bool recheckAfterPass_ = false;  // a known tool was found while a pass ran
  bool noData_ = false;
  bool watching_ = false;
  bool hidingShown_ = false;  // the message line tells of connections no process holds
  QStringList notices_;       // what Tell says on the message line now
  bool onlineProbeRunning_ = false;
  bool offlineReasonShown_ = false;  // no way of sending echo requests, told
  std::optional<core::Verdict> painted_;
  RunningLog log_;
  core::EventConnections events_;
  EventSource* eventSource_ = nullptr;  // where events_ come from, once followed
  core::KnownTools tools_;
  // Shared with the pass that runs, which reads it off the window's thread
  // (copied before a change while it does).
  std::shared_ptr<core::ImageFactsMap> imageFacts_ = std::make_shared<core::ImageFactsMap>();
  std::set<core::ImageOf> imagesAsked_;
  std::unique_ptr<platform::ImageInspector> inspector_;
  uint64_t lostTold_ = 0;  // lost events already told of
  QElapsedTimer sinceOnlineProbe_;
  // What a check replaces (the rows listed before, the report before, the
  // ends listed before) is freed off the window's thread.
  Disposer disposer_;
};

}  // namespace kv::monitor
