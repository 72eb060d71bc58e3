#pragma once
// The application object: the program-wide values, the probe, the main window
// and the behaviour bound to it. main() gives it the real platform services;
// the end-to-end tests give it the same or recording ones.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "actions/MainWindowActions.h"
#include "monitor/ConnectionMonitor.h"
#include "monitor/JournalRecorder.h"
#include "monitor/MainWindowState.h"
#include "monitor/ProgramValues.h"
#include "platform/Status.h"
#include "probe/Pinger.h"
#include "ui/Form1.h"

namespace kv::platform {
class EchoService;
class MessageBoxService;
class NameService;
class ProcessControl;
class ProcessTable;
class UrlOpener;
}  // namespace kv::platform

namespace kv::monitor {
class CaptureRunner;
class EventSource;
}  // namespace kv::monitor

namespace kv::app {

// The services the application reaches the system through; each must outlive
// the application.
struct AppServices {
  monitor::CaptureRunner& captures;
  platform::EchoService& echo;
  platform::NameService& names;
  platform::ProcessTable& processes;
  platform::ProcessControl& processControl;
  platform::UrlOpener& urls;
  // The boxes of the main window's behaviour are made from it with ForWindow.
  platform::MessageBoxService& messages;
  // Connections as the kernel makes them; none: the checks see the table alone.
  monitor::EventSource* events = nullptr;
};

struct AppSettings {
  std::string referenceHost;
  std::string homePage;
  uint32_t ownProcessId = 0;
  // The capture helper, which also hashes other users' programs.
  std::string hashHelperPath = {};
  // Whether what the checks see is kept in the user's journal.
  bool keepJournal = false;
};

// The settings of the real program. The reference host and the home page can
// be replaced through the environment variables KV_REFERENCE_HOST and
// KV_HOME_PAGE, so tests and headless demonstrations can keep the start-up
// probe and the embedded browser on this machine.
AppSettings DefaultSettings();

class Application : public QObject {
  Q_OBJECT
 public:
  // quitProgram ends the program at once; it is called by either "Quit" of
  // the main window and when the main window is closed.
  Application(const AppServices& services, const AppSettings& settings,
              std::function<void()> quitProgram);
  ~Application() override;

  // Shows the main window, narrow and on top from its first frame, lets it
  // draw that frame, and runs its load step before any input is handled;
  // then starts following connections as the kernel makes them. A
  // failure when the load step could not start its work: the program cannot
  // go on.
  platform::Status Start();

  ui::Form1& MainWindow() { return form1_; }
  monitor::MainWindowState& State() { return state_; }
  monitor::ProgramValues& Values() { return values_; }
  probe::Pinger& Probe() { return pinger_; }
  monitor::ConnectionMonitor& Monitor() { return monitor_; }
  actions::MainWindowActions& Actions() { return actions_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void WaitForFirstFrame();

  std::function<void()> quitProgram_;
  monitor::EventSource* events_;
  monitor::MainWindowState state_;
  monitor::ProgramValues values_;
  ui::Form1 form1_;
  // Every box of the main window's behaviour belongs to Form1.
  std::unique_ptr<platform::MessageBoxService> form1Messages_;
  probe::Pinger pinger_;
  monitor::ConnectionMonitor monitor_;
  monitor::JournalRecorder journal_;
  bool keepJournal_;
  actions::MainWindowActions actions_;
};

}  // namespace kv::app
