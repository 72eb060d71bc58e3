// vantrel: watches this computer's TCP connections for signs of an intruder.

#include <QApplication>
#include <cstdlib>
#include <exception>

#include "app/Application.h"
#include "app/FatalFailures.h"
#include "monitor/CaptureRunner.h"
#include "monitor/EventSource.h"
#include "platform/Privileges.h"
#include "platform/ProgramLauncher.h"
#include "platform/Services.h"
#include "ui/FontWarmUp.h"
#include "ui/QtMessageBox.h"

namespace {

int Run(int argc, char** argv) {
  kv::app::EndWhenToolkitThreadsFail();
  kv::ui::FontWarmUp fonts;
  // The embedded browser's renderer sandbox refuses to start for root; set
  // before the application object exists. The GL context the browser shares
  // with the windows is made only when the browser is (ui/WebBrowser), so an
  // offline start never loads the GL driver.
  if (kv::platform::IsPrivilegedUser()) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("vantrel");
  kv::app::KeepToolkitThreads();
  fonts.Wait();

  kv::platform::Services services = kv::platform::MakeServices();
  kv::ui::QtMessageBox messages;
  const std::unique_ptr<kv::monitor::CaptureRunner> captures =
      kv::monitor::MakeHelperCaptureRunner(kv::platform::CaptureHelperPath());
  const std::unique_ptr<kv::monitor::EventSource> events = kv::monitor::MakeKernelEventSource();
  const kv::app::AppServices appServices{*captures,
                                         *services.echo,
                                         *services.names,
                                         *services.processes,
                                         *services.processControl,
                                         *services.urls,
                                         messages,
                                         events.get()};
  // "Quit" ends the program at once, whatever is open or running: nothing is
  // saved and no window runs its closing steps. Files the program writes are
  // always replaced whole, so stopping here never leaves a broken one.
  kv::app::Application application(appServices, kv::app::DefaultSettings(), [] { std::_Exit(0); });
  if (const kv::platform::Status started = application.Start(); !started) {
    const auto boxes = messages.ForWindow(static_cast<QWidget*>(&application.MainWindow()));
    return kv::app::CannotGoOn(started.text(), boxes.get());
  }
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  // The last resort: whatever was thrown and not handled where it arose ends
  // the program with its reason, not with an abort.
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    return kv::app::CannotGoOn(error.what());
  } catch (...) {
    return kv::app::CannotGoOn("an unexpected failure");
  }
}
