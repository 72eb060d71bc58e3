// The forensic window opened by "trace": load, "start", "save  Log", "Quit",
// with the trace run by the real Pinger over fake echo and name services and
// the trace log written under a TEMP of the test's own.

#include <sys/resource.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>

#include "MainWindowFixture.h"
#include "actions/ForensicWindow.h"
#include "actions/WindowCommands.h"
#include "support/Controls.h"
#include "support/EventLoop.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"
#include "support/TestUser.h"
#include "support/XServer.h"
#include "ui/FindControl.h"
#include "ui/Fonts.h"

using kv::ui::FindControl;
using namespace kv::test::controls;

namespace kv::actions {
namespace {

constexpr uint32_t kTarget = 0x057100CB;  // 203.0.113.5 in network order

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
    FindControl<QPushButton>(form, kTraceButton)->click();
    ForensicWindow* window = windows_.Forensic();
    EXPECT_NE(window, nullptr);
    return *window;
  }

  // Routers 10.0.0.<hop> answer every hop below targetHop, and the target
  // answers from targetHop on (never when 0).
  void Route(int targetHop) {
    for (int hop = 1; hop <= 50; ++hop) {
      const uint32_t router = 0x0A + (static_cast<uint32_t>(hop) << 24);
      echo.byHop[{kTarget, hop}] =
          targetHop != 0 && hop >= targetHop
              ? test::FakeEchoService::Reply(kTarget, platform::kEchoSuccess, 9)
              : test::FakeEchoService::Reply(router, platform::kEchoTtlExpiredTransit, 3);
    }
  }

  // Clicks "start" and waits for the trace to end.
  static void Trace(ForensicWindow& forensic) {
    bool ended = false;
    const auto connection =
        QObject::connect(&forensic, &ForensicWindow::TraceEnded, [&] { ended = true; });
    Button(forensic.Form(), kForensicStartButton)->click();
    EXPECT_TRUE(test::RunEventsUntil([&] { return ended; }));
    QObject::disconnect(connection);
  }

  std::string LogPath() const { return temp_.File("Morlatrace.log"); }

  // The window's controls, found by their design names as the user sees them.
  static QListWidget* TraceList(const ui::Form10& window) {
    return ui::FindControl<QListWidget>(window, kTraceList);
  }
  static QPushButton* Button(const ui::Form10& window, const char* name) {
    return ui::FindControl<QPushButton>(window, name);
  }

  test::TempDir temp_{"kv forensic"};
  // The journal the evidence reads is the test's own (none).
  test::ScopedVariable dataHome_{"XDG_DATA_HOME", temp_.path().c_str()};
  std::optional<std::string> savedTemp_;
  int quits_ = 0;
  WindowCommands windows_{form, state, values, pinger, messages, [this] { ++quits_; }};
};

using Texts = std::vector<std::string>;

// What each message says before what follows the designed text.
Texts Designed(Texts texts) {
  for (std::string& text : texts) text = text.substr(0, text.find("\n\n"));
  return texts;
}

TEST_F(ForensicWindowTest, OpenedBeforeAnySelectionItHasNoTarget) {
  ui::Form10& window = Open().Form();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "Kelvaro - FORENSIC - Ready for trace");
  EXPECT_EQ(ui::FindControl<QLineEdit>(window, kTargetAddress)->text(), "");
  EXPECT_EQ(ui::FindControl<QLabel>(window, kTargetName)->text(), "=> ");
  EXPECT_EQ(TraceList(window)->count(), 0);
}

TEST_F(ForensicWindowTest, ShowsTheNameFoundEarlierAndTracesTheAddress) {
  values.SelectedRemoteAddress = "203.0.113.5";
  values.RemoteHostName = "intruder.example.net";
  Route(3);
  ForensicWindow& forensic = Open();
  ui::Form10& window = forensic.Form();
  EXPECT_EQ(ui::FindControl<QLabel>(window, kTargetName)->text(), "=> intruder.example.net");
  EXPECT_EQ(ui::FindControl<QLineEdit>(window, kTargetAddress)->text(), "203.0.113.5");

  Button(window, kForensicStartButton)->click();
  EXPECT_EQ(window.windowTitle(),
            "Please wait while tracing the way used by this remote connection to reach your "
            "computer...");
  bool ended = false;
  QObject::connect(&forensic, &ForensicWindow::TraceEnded, [&] { ended = true; });
  ASSERT_TRUE(test::RunEventsUntil([&] { return ended; }));
  EXPECT_EQ(window.windowTitle(), "Kelvaro - FORENSIC - Ready");
  EXPECT_EQ(TraceList(window)->count(), 3);
  EXPECT_EQ(TraceList(window)->currentRow(), 2) << "the last row added stays selected";
  for (const platform::EchoRequest& request : echo.Requests()) {
    EXPECT_EQ(request.address, kTarget);
  }
}

TEST_F(ForensicWindowTest, TraceRowsAreDrawnInArialAtItsDesignSize) {
  values.SelectedRemoteAddress = "203.0.113.5";
  Route(2);
  ForensicWindow& forensic = Open();
  Trace(forensic);
  const QFont font = TraceList(forensic.Form())->font();
  const QFont arial = ui::DesignFont({"Arial", 8.25, 400});
  EXPECT_EQ(font.family(), arial.family()) << "Arial, or its look-alike where it is not installed";
  EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.25);
  EXPECT_EQ(font.stretch(), QFont::Unstretched) << "squeezed like the bitmap face";
  // What is drawn: the substitute's metrics at full size.
  const QString row = TraceList(forensic.Form())->item(0)->text();
  EXPECT_EQ(QFontInfo(font).family(), QFontInfo(arial).family());
  EXPECT_EQ(QFontInfo(font).family(), "Liberation Sans");
  EXPECT_EQ(QFontMetrics(font).horizontalAdvance(row), QFontMetrics(arial).horizontalAdvance(row))
      << row.toStdString();
}

TEST_F(ForensicWindowTest, NamesFromTheNameServiceAreShownAndSavedEscaped) {
  values.SelectedRemoteAddress = "203.0.113.5";
  Route(3);
  names.reverse[0x0100000A] = "gw\x1b]0;owned\x07.example";  // 10.0.0.1
  names.reverse[0x0200000A] = "caf\xe9\n2.example";          // 10.0.0.2
  ForensicWindow& forensic = Open();
  Trace(forensic);
  ui::Form10& window = forensic.Form();
  ASSERT_EQ(TraceList(window)->count(), 3);
  EXPECT_EQ(TraceList(window)->item(0)->text().toStdString(),
            "1   3 ms    10.0.0.1        gw\\x1b]0;owned\\x07.example");
  EXPECT_EQ(TraceList(window)->item(1)->text().toStdString(),
            "2   3 ms    10.0.0.2        caf\\xe9\\x0a2.example");
  Button(window, kForensicSaveButton)->click();
  const std::string log = test::ReadWholeFile(LogPath());
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << "one line per row";
  EXPECT_NE(log.find("caf\\xe9\\x0a2.example\r\n"), std::string::npos) << log;
}

TEST_F(ForensicWindowTest, SavingWritesEveryRowAndSelectsTheLast) {
  values.SelectedRemoteAddress = "203.0.113.5";
  ForensicWindow& forensic = Open();
  ui::Form10& window = forensic.Form();
  // No trace yet: an empty log.
  Button(window, kForensicSaveButton)->click();
  EXPECT_TRUE(std::filesystem::exists(LogPath()));
  EXPECT_EQ(test::ReadWholeFile(LogPath()), "");

  Route(3);
  names.reverse[0x0200000A] = "gw.example";  // 10.0.0.2
  Trace(forensic);
  TraceList(window)->setCurrentRow(0);
  Button(window, kForensicSaveButton)->click();
  EXPECT_EQ(test::ReadWholeFile(LogPath()),
            "1   3 ms    10.0.0.1        \r\n2   3 ms    10.0.0.2        gw.example\r\n"
            "3   9 ms    203.0.113.5     \r\n");
  EXPECT_EQ(TraceList(window)->currentRow(), 2);

  // A second save holds only the rows of that moment.
  Route(1);
  Trace(forensic);
  Button(window, kForensicSaveButton)->click();
  EXPECT_EQ(test::ReadWholeFile(LogPath()), "1   9 ms    203.0.113.5     \r\n");
  EXPECT_EQ(Designed(ShownTexts()), Texts(3, kTraceLogSavedMessage));
}

TEST_F(ForensicWindowTest, TheLogHoldsTheRowsTheTraceGaveWhateverTheListShows) {
  values.SelectedRemoteAddress = "203.0.113.5";
  Route(3);
  // The names come after their rows: the rows change in place.
  names.reverse[0x0100000A] = "r1.example";    // 10.0.0.1
  names.reverse[0x057100CB] = "intruder.net";  // 203.0.113.5
  names.delayMs = 50;
  ForensicWindow& forensic = Open();
  Trace(forensic);
  ASSERT_TRUE(test::RunEventsUntil(
      [&] { return TraceList(forensic.Form())->item(2)->text().endsWith("intruder.net"); }));
  const std::string traced =
      "1   3 ms    10.0.0.1        r1.example\r\n2   3 ms    10.0.0.2        \r\n"
      "3   9 ms    203.0.113.5     intruder.net\r\n";

  // Someone edits a row, adds one, takes one away and moves the selection.
  QListWidget* list = TraceList(forensic.Form());
  list->item(0)->setText("1   1 ms    192.0.2.66      innocent.example");
  list->addItem("4   1 ms    192.0.2.77      ");
  delete list->takeItem(1);
  list->setCurrentRow(0);
  Button(forensic.Form(), kForensicSaveButton)->click();
  EXPECT_EQ(test::ReadWholeFile(LogPath()), traced);
  // And what the hidden address field says is not where the next trace goes.
  ui::FindControl<QLineEdit>(forensic.Form(), kTargetAddress)->setText("192.0.2.66");
  Trace(forensic);
  for (const platform::EchoRequest& request : echo.Requests()) {
    EXPECT_EQ(request.address, kTarget);
  }
}

TEST_F(ForensicWindowTest, AFailedSaveSaysError12AndWhyAndKeepsTheEarlierLog) {
  values.SelectedRemoteAddress = "203.0.113.5";
  ForensicWindow& forensic = Open();
  ui::Form10& window = forensic.Form();
  Route(1);
  Trace(forensic);
  Button(window, kForensicSaveButton)->click();
  const std::string earlier = test::ReadWholeFile(LogPath());
  ASSERT_FALSE(earlier.empty());
  Route(2);
  Trace(forensic);

  // The file system refuses the data (even to root): no file may grow past
  // one byte. The signal that would end the program is ignored meanwhile.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit tiny = saved;
  tiny.rlim_cur = 1;
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &tiny);
  Button(window, kForensicSaveButton)->click();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(test::ReadWholeFile(LogPath()), earlier);

  // TEMP names a folder that does not exist.
  setenv("TEMP", temp_.File("missing").c_str(), 1);
  Button(window, kForensicSaveButton)->click();

  // The designed text, then the system's reason.
  const Texts shown = ShownTexts();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(Designed(shown)[0], kTraceLogSavedMessage);
  const struct {
    const std::string& text;
    int error;
  } failures[] = {{shown[1], EFBIG}, {shown[2], ENOENT}};
  for (const auto& failure : failures) {
    EXPECT_EQ(failure.text.rfind("Error 12: ", 0), 0u) << failure.text;
    EXPECT_NE(failure.text.find(std::strerror(failure.error)), std::string::npos) << failure.text;
  }
}

TEST_F(ForensicWindowTest, ATraceWithoutTheEchoServiceSaysSoOnceAboveTheWindow) {
  values.SelectedRemoteAddress = "203.0.113.5";
  echo.canOpen = false;
  ForensicWindow& forensic = Open();
  Trace(forensic);
  EXPECT_EQ(forensic.Form().windowTitle(), "Kelvaro - FORENSIC - Ready");
  EXPECT_EQ(TraceList(forensic.Form())->count(), 0);
  ASSERT_EQ(messages.shown.size(), 1u) << "once, not once per hop";
  EXPECT_EQ(messages.shown[0].text, "Unable to Create File Handle");
  EXPECT_EQ(messages.shown[0].title, "vantrel");
  EXPECT_EQ(messages.shown[0].icon, platform::MessageIcon::None);
  EXPECT_EQ(messages.shown[0].owner, static_cast<const void*>(&forensic.Form()));
}

TEST_F(ForensicWindowTest, StartAndSaveDuringATraceDoNotDisturbIt) {
  values.SelectedRemoteAddress = "203.0.113.5";
  Route(5);
  // Hops 4 and 5 answer late: the trace is still running with 3 rows.
  echo.delayMsByTtl = {{4, 300}, {5, 300}};
  ForensicWindow& forensic = Open();
  ui::Form10& window = forensic.Form();
  bool ended = false;
  QObject::connect(&forensic, &ForensicWindow::TraceEnded, [&] { ended = true; });
  Button(window, kForensicStartButton)->click();
  ASSERT_TRUE(test::RunEventsUntil([&] { return TraceList(window)->count() == 3; }));
  const size_t sent = echo.RequestCount();
  Button(window, kForensicStartButton)->click();  // ignored while the trace runs
  Button(window, kForensicSaveButton)->click();   // saves the rows so far
  ASSERT_TRUE(test::RunEventsUntil([&] { return ended; }));
  EXPECT_EQ(echo.sessionsOpened, 1) << "one trace, not two";
  EXPECT_EQ(echo.RequestCount(), sent);
  EXPECT_EQ(TraceList(window)->count(), 5);
  EXPECT_EQ(window.windowTitle(), "Kelvaro - FORENSIC - Ready");
  const std::string log = test::ReadWholeFile(LogPath());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
  EXPECT_EQ(Designed(ShownTexts()), Texts{kTraceLogSavedMessage});
}

TEST_F(ForensicWindowTest, QuitDuringATraceStopsItAtOnce) {
  values.SelectedRemoteAddress = "203.0.113.5";
  Route(0);          // routers answer all 50 hops
  echo.hold = true;  // ... but nothing has come back yet
  ForensicWindow& forensic = Open();
  QPointer<ForensicWindow> watched = &forensic;
  bool ended = false;
  QObject::connect(&forensic, &ForensicWindow::TraceEnded, [&] { ended = true; });
  Button(forensic.Form(), kForensicStartButton)->click();
  ASSERT_TRUE(test::RunEventsUntil([&] { return echo.RequestCount() > 0; }));
  QListWidget* list = TraceList(forensic.Form());
  Button(forensic.Form(), kForensicQuitButton)->click();
  EXPECT_EQ(windows_.Forensic(), nullptr) << "unloaded for the user at once";
  EXPECT_EQ(list->count(), 0);
  const size_t sent = echo.RequestCount();
  echo.Release();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watched.isNull()) << "destroyed at once";
  test::RunEventsUntil([] { return false; }, 100);
  EXPECT_FALSE(ended);
  EXPECT_EQ(echo.RequestCount(), sent) << "the trace went on after Quit";

  ui::Form10& reopened = Open().Form();
  EXPECT_EQ(TraceList(reopened)->count(), 0);
  EXPECT_EQ(quits_, 0) << "the program goes on";
}

TEST_F(ForensicWindowTest, SavingAlsoWritesAnEvidenceFolderThatChecksOut) {
  core::ListedConnection chosen;
  chosen.Name = "putty.exe";
  chosen.ProcessId = "4321";
  chosen.Endpoint = "203.0.113.5:22";
  chosen.Path = "/tmp/putty.exe";
  chosen.Sha256 = std::string(64, 'a');
  state.SelectedConnection = chosen;
  auto capture = std::make_shared<core::CaptureReport>();
  core::CaptureLine line;
  line.text = "  TCP    10.0.0.2:41000   203.0.113.5:22   ESTABLISHED   4321";
  capture->lines.push_back(line);
  state.LastCapture = capture;
  values.SelectedRemoteAddress = "203.0.113.5";
  ForensicWindow& forensic = Open();
  Route(2);
  Trace(forensic);
  Button(forensic.Form(), kForensicSaveButton)->click();

  const std::string said = ShownTexts().back();
  constexpr std::string_view kFolder = "Evidence folder: ";
  constexpr std::string_view kDigest = "Write down the SHA-256 of its MANIFEST.sha256: ";
  const size_t folderAt = said.find(kFolder);
  const size_t digestAt = said.find(kDigest);
  ASSERT_NE(folderAt, std::string::npos) << said;
  ASSERT_NE(digestAt, std::string::npos) << said;
  const std::string folder =
      said.substr(folderAt + kFolder.size(), said.find('\n', folderAt) - folderAt - kFolder.size());
  const std::string digest = said.substr(digestAt + kDigest.size(), 64);
  EXPECT_EQ(std::filesystem::path(folder).parent_path(), temp_.path());

  int status = -1;
  const std::string checked = test::RunCommand("cd " + test::ShellQuote(folder) +
                                                   " && sha256sum -c MANIFEST.sha256 2>&1 && "
                                                   "sha256sum MANIFEST.sha256",
                                               &status);
  EXPECT_EQ(status, 0) << checked;
  EXPECT_NE(checked.find(digest + "  MANIFEST.sha256"), std::string::npos) << checked;
  EXPECT_EQ(test::ReadWholeFile(folder + "/trace.log"), test::ReadWholeFile(LogPath()));
  EXPECT_EQ(test::ReadWholeFile(folder + "/capture.txt"), capture->lines[0].text + "\r\n");
  const std::string parsed =
      test::RunCommand("cd " + test::ShellQuote(folder) +
                           " && python3 -c 'import json; c = json.load(open(\"connection.json\")); "
                           "h = json.load(open(\"host.json\")); print(c[\"name\"], c[\"pid\"], "
                           "bool(h))' 2>&1",
                       &status);
  EXPECT_EQ(status, 0) << parsed;
  EXPECT_EQ(parsed, "putty.exe 4321 True\n");
}

}  // namespace
}  // namespace kv::actions
