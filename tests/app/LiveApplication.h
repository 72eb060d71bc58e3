#pragma once
// The application as main() builds it, on the real Linux services, except
// that the web addresses it opens and the message boxes it shows are
// recorded. A test or benchmark may put a capture helper or a process table
// of its own in place of the real one. Header only, so the benchmarks can use it
// too.

#include <sched.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "monitor/CaptureRunner.h"
#include "platform/Environment.h"
#include "platform/Services.h"
#include "support/EchoWays.h"
#include "support/FakeCaptureRunner.h"
#include "support/Netns.h"
#include "support/RecordingMessageBox.h"
#include "support/RecordingUrlOpener.h"

namespace kv::test {

// Starts nothing: the capture file stays as the test wrote it, and is
// reported as the file the helper wrote.
using CaptureLeftAlone = FakeCaptureRunner;

struct LiveOptions {
  // Probed once at start-up. 0.0.0.0 is never sent, so by default the
  // program starts offline without asking any name server.
  std::string referenceHost = "0.0.0.0";
  // Shown inside the window when online. The loopback keeps the embedded
  // browser on this machine.
  std::string homePage = "http://127.0.0.1:9";
  monitor::CaptureRunner* captures = nullptr;   // the real helper when null
  platform::ProcessTable* processes = nullptr;  // the real one when null
  // Connections as the kernel makes them: none (the table alone) when null.
  monitor::EventSource* events = nullptr;
  // Keeps the journal (under $XDG_DATA_HOME, which the test sets).
  bool keepJournal = false;
};

// The real services, with the echo helper of this build (a test program
// does not sit beside it).
inline platform::Services RealServices() {
  platform::Services services = platform::MakeServices();
  services.echo = MakeBuiltEchoService();
  return services;
}

class LiveApplication {
 public:
  explicit LiveApplication(const LiveOptions& options = {})
      : services_(RealServices()),
        helper_(monitor::MakeHelperCaptureRunner(KV_BINARY_DIR "/vantrel-netstat")),
        captures_(options.captures != nullptr ? options.captures : helper_.get()),
        app_(app::AppServices{*captures_, *services_.echo, *services_.names,
                              options.processes != nullptr ? *options.processes
                                                           : *services_.processes,
                              *services_.processControl, urls, messages, options.events},
             app::AppSettings{options.referenceHost, options.homePage, platform::OwnProcessId(),
                              KV_BINARY_DIR "/vantrel-netstat", options.keepJournal},
             [this] { ++quits; }) {}

  app::Application& App() { return app_; }
  ui::Form1& Main() { return app_.MainWindow(); }
  // The capture helper the application runs.
  monitor::CaptureRunner& Captures() { return *captures_; }

  RecordingUrlOpener urls;
  RecordingMessageBox messages;
  int quits = 0;  // calls of the program's "end at once"

 private:
  platform::Services services_;
  std::unique_ptr<monitor::CaptureRunner> helper_;
  monitor::CaptureRunner* captures_;
  app::Application app_;
};

// The owner a message box recorded for window names.
inline const void* OwnerOf(const QWidget& window) { return &window; }

// Sets an environment variable (unsets it for nullptr) until the end of the
// scope, then puts back what was there.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnvironment() { Set(old_ ? old_->c_str() : nullptr); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void Set(const char* value) {
    if (value != nullptr) {
      setenv(name_.c_str(), value, 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

  std::string name_;
  std::optional<std::string> old_;
};

// Netns::RunIn for code that shows windows. While the windows paint, Qt
// starts threads of its pool from this thread (image scaling); they share
// its filesystem context, and a thread that shares it cannot change its
// mount namespace, so it could not come back from the host. Before coming
// back the thread takes a copy of its own; the pool threads stay where they
// were made, holding no sockets.
inline bool RunApplicationIn(Netns& net, const std::string& host, const std::function<void()>& fn) {
  struct OwnFilesystemContextOnExit {
    ~OwnFilesystemContextOnExit() { unshare(CLONE_FS); }
  };
  return net.RunIn(host, [&] {
    const OwnFilesystemContextOnExit comeBackPossible;
    fn();
  });
}

}  // namespace kv::test
