#include "monitor/ConnectionMonitor.h"

#include <ctime>

#include "core/SuspiciousPrograms.h"
#include "monitor/CaptureRunner.h"
#include "monitor/EventSource.h"
#include "monitor/ProbeMessages.h"
#include "platform/CaptureFormat.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/ImageInspector.h"
#include "platform/UrlOpener.h"
#include "probe/Pinger.h"
#include "ui/Form1.h"

namespace kv::monitor {
namespace {

// A helper that has not ended after this long is stopped; the window has
// shown "no data" since two ticks into its run.
constexpr int64_t kAbandonCaptureMs = 15000;

constexpr const char* kNoEchoText =
    "Echo requests cannot be sent from this computer, so Kelvaro cannot tell whether it is "
    "online (";

// An endpoint of an event written as the capture writes one, so the rows of
// both read alike and match.
std::string EventEndpointText(const core::EventEndpoint& endpoint) {
  platform::SocketAddress address;
  address.ipv6 = endpoint.ipv6;
  address.bytes = endpoint.bytes;
  address.port = endpoint.port;
  return platform::FormatEndpoint(address);
}

}  // namespace

ConnectionMonitor::ConnectionMonitor(ui::Form1& form, MainWindowState& state, ProgramValues& values,
                                     CaptureRunner& captures, platform::ProcessTable& processes,
                                     platform::UrlOpener& urls,
                                     platform::MessageBoxService& messages, probe::Pinger& pinger,
                                     MonitorSettings settings)
    : form_(form),
      state_(state),
      values_(values),
      captures_(captures),
      processes_(processes),
      urls_(urls),
      messages_(messages),
      pinger_(pinger),
      settings_(std::move(settings)),
      events_(EventEndpointText) {
  connect(&form_, &ui::Form1::WatchClicked, this, &ConnectionMonitor::ToggleWatch);
  connect(&form_, &ui::Form1::WatchTick, this, &ConnectionMonitor::WatchTick);
  clock_.start();
}

// The image worker stops first: nothing it finds is delivered to a monitor
// on its way out.
ConnectionMonitor::~ConnectionMonitor() { inspector_.reset(); }

platform::Status ConnectionMonitor::Load() {
  auto& state = state_;
  state.OwnProcessMatched = false;
  state.WatchPaused = false;

  std::string directory;
  const platform::Status usable = platform::DataDirectory(&directory);
  state.CapturePath = QString::fromStdString(platform::JoinPath(directory, "list.txt"));
  directoryError_ = usable.text();
  // A capture left by an earlier run must not be read as this machine's
  // present state. When the file cannot be written here, no snapshot can be
  // either, and every check would read nothing: the user is told once.
  const platform::Status emptied =
      usable ? platform::WriteFileAtomically(state.CapturePath.toStdString(), {}) : usable;
  if (!emptied) {
    messages_.Show(
        "Unable to write the connection list in the temporary directory (TEMP): " + emptied.text(),
        platform::kApplicationTitle, platform::MessageIcon::None);
  }

  // Offline until the reference host answers: the window does not wait for
  // it, and shows the browser and the home page once the answer is in.
  state.Online = false;
  ShowOnline(/*answered=*/false, /*openHomePage=*/false);
  const platform::Status probing = ProbeOnline(/*openHomePage=*/true);

  form_.SetSuspiciousNames(core::SuspiciousPrograms());
  StartIdentities();

  form_.MakeTopmost();
  form_.ShowNarrowView();
  form_.ClearVerdictText();
  state.SelectedProcessId.clear();

  TakeSnapshot();
  return probing;
}

platform::Status ConnectionMonitor::ProbeOnline(bool openHomePage) {
  sinceOnlineProbe_.start();
  // The answer comes through the event loop; a probe already out answers
  // for both.
  if (onlineProbeRunning_) return {};
  onlineProbeRunning_ = true;
  // Only the start-up probe may tell the user that the echo service cannot
  // be opened; the probes of the passes stay silent and leave it to the
  // OnlineProbed signal.
  const platform::Status probing = pinger_.EchoTest(
      settings_.ReferenceHost, this,
      [this, openHomePage](const probe::EchoOutcome& outcome,
                           const std::optional<probe::ProbeFailure>& failure) {
        if (failure && openHomePage) TellProbeFailure(messages_, *failure);
        const bool opened = outcome.status != probe::EchoStatus::NotOpened;
        const std::string openError = opened || !failure ? std::string() : failure->why.text();
        onlineProbeRunning_ = false;
        ShowOnline(outcome.status == probe::EchoStatus::Reply, openHomePage);
        // Once per run, and never as a box inside a pass: the panel that
        // stands in for the browser says it as long as the window shows it.
        if (!opened && !offlineReasonShown_) {
          offlineReasonShown_ = true;
          form_.ShowOfflineReason(
              QString::fromStdString(std::string(kNoEchoText) + openError + ")"));
        }
        emit OnlineProbed(state_.Online, opened, QString::fromStdString(openError));
      });
  if (probing) return {};
  onlineProbeRunning_ = false;
  return platform::Status::Failure("cannot ask whether this computer is online: " + probing.text(),
                                   probing.number());
}

void ConnectionMonitor::ShowOnline(bool answered, bool openHomePage) {
  if (answered) {
    state_.Online = true;
    // A build without the web engine keeps the plain panel in the window;
    // the home page still opens in the default browser.
    form_.ShowBrowserPage(QString::fromStdString(settings_.HomePage + "/index1.html"));
    if (openHomePage) {
      // Nothing to tell the user when the desktop has no opener: the window
      // shows the page, or shows that it is online.
      urls_.Open(settings_.HomePage);
    }
  } else if (!state_.Online) {
    form_.ShowOfflinePanel();
  }
}

void ConnectionMonitor::TakeSnapshot() {
  if (captures_.Running()) return;
  const int64_t startedMs = clock_.elapsed();
  captureStartedMs_ = startedMs;
  // The events held back come while the capture is taken, before its pass.
  AskForEvents();
  if (!directoryError_.empty()) {
    CaptureFinished({false, {}, directoryError_}, startedMs);
    return;
  }
  captures_.Start(state_.CapturePath.toStdString(),
                  [this, startedMs](const core::CaptureOutcome& outcome) {
                    CaptureFinished(outcome, startedMs);
                  });
}

void ConnectionMonitor::CaptureFinished(const core::CaptureOutcome& outcome, int64_t startedMs) {
  capture_.Finished(outcome, startedMs);
  const bool wanted = passWanted_;
  passWanted_ = false;
  // A capture that comes in while a pass shows its warning waits for the
  // next tick; passes never nest.
  if (wanted && !passRunning_) {
    RunPass();
  } else if (!outcome.ok) {
    ShowNoData(outcome.error);
  }
}

void ConnectionMonitor::Tell(const QString& notice) {
  if (notices_.contains(notice)) return;
  notices_ << notice;
  form_.ShowMessage(notices_.join(QStringLiteral("; ")));
}

void ConnectionMonitor::ToggleWatch() {
  form_.SetProgramListToolTip(QString());
  form_.ShowInstructions();
  notices_.clear();
  if (!watching_) {
    ClearListed();
    state_.WatchPaused = false;
    state_.WatchOnSince = static_cast<int64_t>(std::time(nullptr));
    SetWatching(true);
    VerifyConnections();
  } else {
    state_.WatchPaused = true;
    SetWatching(false);
    form_.PaintVerdict(core::Verdict::Neutral);
    painted_ = core::Verdict::Neutral;
  }
}

void ConnectionMonitor::SetWatching(bool watching) {
  watching_ = watching;
  form_.SetWatchRunning(watching);
}

void ConnectionMonitor::WatchTick() {
  // A tick that falls due while a pass is still running (its message boxes
  // let the timer fire) would clear the lists under it and nest a second pass.
  if (passRunning_) return;
  if (captures_.Running()) {
    // The previous tick's capture is still on its way: one capture at a time.
    const int64_t runningMs = clock_.elapsed() - captureStartedMs_;
    if (runningMs > core::CaptureState::kMaxAgeMs) {
      ShowNoData("the capture helper has not finished after " + std::to_string(runningMs / 1000) +
                 " s");
    }
    if (runningMs > kAbandonCaptureMs) captures_.Abandon();
    return;
  }
  clearBeforePass_ = true;
  passWanted_ = true;
  TakeSnapshot();
}

}  // namespace kv::monitor
