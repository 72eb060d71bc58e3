#pragma once
// The test hosts and programs of the trust tests, which run the whole
// application (in process, on the real services) beside programs that an
// intruder, another user or bad luck would run:
//
//   client ── server   (the server accepts every connection on port 7777
//                       and holds it)
//
// The application and the programs under test run in "client", so the
// capture helper lists their connections to the server, which exist nowhere
// else on this machine; the server's own ends of them are in its host, out
// of the client's captures. A service listening in the client makes every
// capture hold a TCP line, so a pass with no other program's connection is
// green. Programs are copies of the shell named as the test needs, runnable
// by every user; each holds its connection until it is killed.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <QColor>
#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LiveApplication.h"
#include "UserGestures.h"
#include "support/Netns.h"
#include "support/TempDir.h"
#include "support/TestUser.h"
#include "ui/Form1.h"

namespace kv::test {

// Design colours (0x00BBGGRR) of the window itself for each verdict.
inline constexpr uint32_t kWindowGreen = 0x00C000;
inline constexpr uint32_t kWindowYellow = 0x00C0C0;
inline constexpr uint32_t kWindowRed = 0x0000C0;

// Every colour the main window is painted while it lives.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* window);
  ~PaintWatch() override;
  const std::vector<QColor>& Painted() const { return painted_; }
  bool EverPainted(uint32_t design) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  std::vector<QColor> painted_;
};

class TrustTest : public testing::Test {
 protected:
  static constexpr int kServicePort = 7777;

  void SetUp() override;

  // A copy of the shell named name (any bytes but "/"), runnable by every user.
  std::string ProgramNamed(const std::string& name);
  // Starts program in the client host, as root or as user, holding a
  // connection to the server until killed. -1 on failure (see net_.error()).
  pid_t StartConnected(const std::string& program, const TestUser* user = nullptr);
  // The shell run from memory: a program with no file, /proc naming it
  // "/memfd:<memfdName> (deleted)", holding a connection to the server.
  pid_t StartFileless(const std::string& memfdName);
  // What a copy of the shell runs to hold a connection to the server on
  // descriptor 3.
  std::string HoldConnection() const;
  // The test client (see tests/tools) under name, runnable by every user.
  std::string ClientNamed(const std::string& name);
  // program (a test client) in host, connected to the server as mode says
  // (see tests/tools/TestClient.cpp), as user or root; -1 on failure.
  pid_t StartClient(const std::string& host, const std::string& program,
                    const std::vector<std::string>& mode, const TestUser* user = nullptr);
  // A copy of this build's helper program name that every user may run,
  // given capabilities ("cap_bpf,cap_perfmon+ep") as the package gives them,
  // or none when empty. "" (and a test failure) when setcap fails.
  std::string HelperCopy(const std::string& name, const std::string& capabilities);

  // Runs fn on this thread inside the client host (see RunApplicationIn);
  // false when the thread could not go there or come back.
  bool InClient(const std::function<void()>& fn);

  // How RunApplication runs the application.
  struct AppRun {
    // As root when null. Else the whole process runs as the user, its HOME
    // the user's home.
    const TestUser* user = nullptr;
    // TEMP. When none: unset for a user (the files go to the user's private
    // directory), a fresh directory of the test for root.
    std::optional<std::string> temp = std::nullopt;
    // A directory that the application sees as /tmp (bound over it in the
    // client's own mount namespace: the rest of the machine keeps its /tmp;
    // the build stays where it was, see TmpOverlay).
    std::optional<std::string> tmp = std::nullopt;
    // A /proc of its own mounted with these options ("hidepid=2") where the
    // application runs.
    std::optional<std::string> proc = std::nullopt;
    // A directory whose files the application sees in /etc, over the
    // machine's own (an overlay in the client's own mount namespace, see
    // EtcOverlay): dir/kelvaro/known-tools is the administrator's list.
    std::optional<std::string> etc = std::nullopt;
    LiveOptions options = {};
  };
  // Starts the application inside the client host as run says and runs fn
  // on it; false as InClient.
  bool RunApplication(const AppRun& run, const std::function<void(LiveApplication&)>& fn);

  Netns net_;
  std::string server_;   // the server's address seen from the client
  std::string service_;  // server_:7777, as the remote address list shows a connection to it

 private:
  TempDir programs_{"kv trust programs"};
  TempDir helpers_{"kv trust helpers"};
};

}  // namespace kv::test
