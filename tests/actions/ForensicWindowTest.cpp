// The forensic window opened by "trace": load, "start", "save  Log", "Quit",
// with the trace run by the real Pinger over fake echo and name services and
// the trace log written under a TEMP of the test's own.

#include <sys/resource.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <csignal>
#include <functional>
#include <map>

#include "MainWindowFixture.h"
#include "actions/ForensicWindow.h"
#include "actions/WindowCommands.h"
#include "support/TempDir.h"

namespace kv::actions {
namespace {

constexpr uint32_t kTarget = 0x057100CB;  // 203.0.113.5 in network order

// An echo service that can act on the window when a hop's request goes out,
// the way a click lands while the trace waits for its reply.
class HookedEcho : public test::FakeEchoService {
 public:
  platform::EchoResult Send(const platform::EchoRequest& request) override {
    if (auto hook = onHop.find(request.ttl); hook != onHop.end()) hook->second();
    return FakeEchoService::Send(request);
  }
  std::map<int, std::function<void()>> onHop;
};

// A click that lands with the next round of window events.
void ClickLater(QPushButton* button) {
  QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
}

class ForensicWindowTest : public test::MainWindowFixture {
 protected:
  ForensicWindowTest() {
    const char* temp = getenv("TEMP");
    savedTemp_ = temp != nullptr ? std::optional<std::string>(temp) : std::nullopt;
    setenv("TEMP", temp_.path().c_str(), 1);
  }
  ~ForensicWindowTest() override {
    if (savedTemp_) {
      setenv("TEMP", savedTemp_->c_str(), 1);
    } else {
      unsetenv("TEMP");
    }
  }

  ForensicWindow& Open() {
    form.Command16->click();
    ForensicWindow* window = windows_.Forensic();
    EXPECT_NE(window, nullptr);
    return *window;
  }

  // Routers 10.0.0.<hop> answer every hop below targetHop, and the target
  // answers at targetHop (never when 0).
  void Route(int targetHop) {
    for (int hop = 1; hop <= 50; ++hop) {
      const uint32_t router = 0x0A + (static_cast<uint32_t>(hop) << 24);
      hooked_.byHop[{kTarget, hop}] =
          hop == targetHop
              ? test::FakeEchoService::Reply(kTarget, platform::kEchoSuccess, 9)
              : test::FakeEchoService::Reply(router, platform::kEchoTtlExpiredTransit, 3);
    }
  }

  std::string LogPath() const { return temp_.File("Morlatrace.log"); }

  static void Rows(QListWidget* list, const QStringList& rows) {
    list->clear();
    list->addItems(rows);
  }

  test::TempDir temp_{"kv forensic"};
  std::optional<std::string> savedTemp_;
  HookedEcho hooked_;
  probe::Pinger hookedPinger_{hooked_, names, messages};
  int quits_ = 0;
  WindowCommands windows_{form, values, hookedPinger_, messages, [this] { ++quits_; }};
};

using Texts = std::vector<std::string>;

TEST_F(ForensicWindowTest, OpenedBeforeAnySelectionItHasNoTarget) {
  ui::Form10& window = Open().Form();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "Kelvaro - FORENSIC - Ready for trace");
  EXPECT_EQ(window.TextIP->text(), "");
  EXPECT_EQ(window.Label6->text(), "=> ");
  EXPECT_EQ(window.List1->count(), 0);
}

TEST_F(ForensicWindowTest, ShowsTheNameFoundEarlierAndTracesTheAddress) {
  values.SelectedRemoteAddress = "203.0.113.5";
  values.RemoteHostName = "intruder.example.net";
  Route(3);
  ForensicWindow& forensic = Open();
  ui::Form10& window = forensic.Form();
  EXPECT_EQ(window.Label6->text(), "=> intruder.example.net");
  EXPECT_EQ(window.TextIP->text(), "203.0.113.5");

  QString captionDuringTrace;
  hooked_.onHop[1] = [&] { captionDuringTrace = window.windowTitle(); };
  window.Command3->click();
  EXPECT_EQ(captionDuringTrace,
            "Please wait while tracing the way used by this remote connection to reach your "
            "computer...");
  EXPECT_EQ(window.windowTitle(), "Kelvaro - FORENSIC - Ready");
  EXPECT_EQ(window.List1->count(), 3);
  for (const platform::EchoRequest& request : hooked_.requests) {
    EXPECT_EQ(request.address, kTarget);
  }
}

TEST_F(ForensicWindowTest, SavingWritesEveryRowAndSelectsTheLast) {
  ui::Form10& window = Open().Form();
  Rows(window.List1, {"1   3 ms    10.0.0.1        ", "2   5 ms    10.0.0.2        gw.example",
                      "3   9 ms    203.0.113.5     "});
  window.Command4->click();
  EXPECT_EQ(test::ReadWholeFile(LogPath()),
            "1   3 ms    10.0.0.1        \r\n2   5 ms    10.0.0.2        gw.example\r\n"
            "3   9 ms    203.0.113.5     \r\n");
  EXPECT_EQ(window.List1->currentRow(), 2);

  // A second save holds only the rows of that moment; an empty list gives
  // an empty log.
  Rows(window.List1, {"1   Timeout 203.0.113.5     "});
  window.Command4->click();
  EXPECT_EQ(test::ReadWholeFile(LogPath()), "1   Timeout 203.0.113.5     \r\n");
  window.List1->clear();
  window.Command4->click();
  EXPECT_TRUE(std::filesystem::exists(LogPath()));
  EXPECT_EQ(test::ReadWholeFile(LogPath()), "");
  EXPECT_EQ(ShownTexts(), Texts(3, kTraceLogSavedMessage));
}

TEST_F(ForensicWindowTest, AFailedSaveSaysError12AndKeepsTheEarlierLog) {
  ui::Form10& window = Open().Form();
  Rows(window.List1, {"1   3 ms    10.0.0.1        "});
  window.Command4->click();
  const std::string earlier = test::ReadWholeFile(LogPath());
  ASSERT_FALSE(earlier.empty());
  Rows(window.List1, {"1   9 ms    203.0.113.5     ", "2   9 ms    203.0.113.5     "});

  // The file system refuses the data (even to root): no file may grow past
  // one byte. The signal that would end the program is ignored meanwhile.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit tiny = saved;
  tiny.rlim_cur = 1;
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &tiny);
  window.Command4->click();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(test::ReadWholeFile(LogPath()), earlier);

  // TEMP names a folder that does not exist.
  setenv("TEMP", temp_.File("missing").c_str(), 1);
  window.Command4->click();
  EXPECT_EQ(ShownTexts(), (Texts{kTraceLogSavedMessage, "Error 12", "Error 12"}));
}

TEST_F(ForensicWindowTest, StartAndSaveDuringATraceDoNotDisturbIt) {
  values.SelectedRemoteAddress = "203.0.113.5";
  Route(5);
  ui::Form10& window = Open().Form();
  hooked_.onHop[2] = [&] { ClickLater(window.Command3); };
  hooked_.onHop[3] = [&] { ClickLater(window.Command4); };
  window.Command3->click();
  EXPECT_EQ(hooked_.requests.size(), 5u) << "one trace, not two";
  EXPECT_EQ(window.List1->count(), 5);
  EXPECT_EQ(window.windowTitle(), "Kelvaro - FORENSIC - Ready");
  // The save ran with the rows so far.
  const std::string log = test::ReadWholeFile(LogPath());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
  EXPECT_EQ(ShownTexts(), Texts{kTraceLogSavedMessage});
}

TEST_F(ForensicWindowTest, QuitDuringATraceStopsItBeforeTheWindowGoes) {
  values.SelectedRemoteAddress = "203.0.113.5";
  Route(0);  // routers answer all 50 hops
  ForensicWindow& forensic = Open();
  QPointer<ForensicWindow> watched = &forensic;
  hooked_.onHop[2] = [&] { ClickLater(forensic.Form().Command2); };
  forensic.Form().Command3->click();
  EXPECT_EQ(hooked_.requests.size(), 2u) << "the trace went on after Quit";
  EXPECT_EQ(windows_.Forensic(), nullptr) << "unloaded for the user at once";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watched.isNull()) << "destroyed once the trace returned";

  ui::Form10& reopened = Open().Form();
  EXPECT_EQ(reopened.List1->count(), 0);
  EXPECT_EQ(quits_, 0) << "the program goes on";
}

}  // namespace
}  // namespace kv::actions
