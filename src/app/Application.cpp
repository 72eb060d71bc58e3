#include "app/Application.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>

#include "app/Constants.h"
#include "platform/Environment.h"
#include "platform/ProgramLauncher.h"

namespace kv::app {

namespace {

// The value of an environment variable when set and not empty, else fallback.
std::string FromEnvironment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? value : fallback;
}

}  // namespace

AppSettings DefaultSettings() {
  AppSettings settings;
  settings.referenceHost = FromEnvironment("KV_REFERENCE_HOST", kReferenceHost);
  settings.homePage = FromEnvironment("KV_HOME_PAGE", kHomePage);
  settings.ownProcessId = platform::OwnProcessId();
  settings.hashHelperPath = platform::CaptureHelperPath();
  settings.keepJournal = true;
  return settings;
}

Application::Application(const AppServices& services, const AppSettings& settings,
                         std::function<void()> quitProgram)
    : quitProgram_(std::move(quitProgram)),
      events_(services.events),
      form1Messages_(services.messages.ForWindow(static_cast<QWidget*>(&form1_))),
      pinger_(services.echo, services.names),
      monitor_(form1_, state_, values_, services.captures, services.processes, services.urls,
               *form1Messages_, pinger_,
               monitor::MonitorSettings{.ReferenceHost = settings.referenceHost,
                                        .HomePage = settings.homePage,
                                        .OwnProcessId = settings.ownProcessId,
                                        .HashHelperPath = settings.hashHelperPath}),
      journal_(monitor_),
      keepJournal_(settings.keepJournal),
      actions_(form1_, state_, values_, services.processControl, services.urls, *form1Messages_,
               pinger_, quitProgram_) {
  // Closing the main window ends the program like its "Quit" buttons, even
  // while the help or forensic window is open.
  form1_.installEventFilter(this);
}

Application::~Application() = default;

platform::Status Application::Start() {
  // The window is mapped once, as the load step leaves it: narrow and on top
  // of the others from its first frame. Made topmost once shown, it would be
  // hidden and made again by the window system, wide for a moment.
  form1_.MakeTopmost();
  form1_.ShowNarrowView();
  form1_.show();
  WaitForFirstFrame();
  const platform::Status loaded = monitor_.Load();
  if (loaded && keepJournal_) journal_.Start();
  // After the first frame: loading the kernel programs takes a moment.
  if (loaded && events_ != nullptr) monitor_.FollowKernelEvents(*events_);
  return loaded;
}

void Application::WaitForFirstFrame() {
  // The window's first frame is drawn before the load step runs, so the
  // load step's work (files, the capture helper, the start-up probe) never
  // keeps a blank window on screen. No input is handled meanwhile: the load
  // step still runs before any click or key. A window that gets no frame
  // (no display to draw on) waits no longer than kFirstFrameWaitMs.
  constexpr int kFirstFrameWaitMs = 200;
  QEventLoop loop;
  struct FirstPaint : QObject {
    QEventLoop* loop;
    bool eventFilter(QObject*, QEvent* event) override {
      // Qt draws the whole window in one go from the window's own paint
      // event on; the frame is on screen once that pass has returned.
      if (event->type() == QEvent::Paint) loop->quit();
      return false;
    }
  } firstPaint;
  firstPaint.loop = &loop;
  form1_.installEventFilter(&firstPaint);
  QTimer::singleShot(kFirstFrameWaitMs, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  form1_.removeEventFilter(&firstPaint);
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &form1_ && event->type() == QEvent::Close) {
    quitProgram_();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kv::app
