#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <tuple>

#include "MonitorFixture.h"
#include "support/Controls.h"
#include "support/EventLoop.h"
#include "ui/FindControl.h"
#include "ui/WebBrowser.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

const std::vector<std::string> kSuspicious = {
    "putty.exe",    "actalert.exe",         "HBTV.exe",   "PIB.exe",
    "TBPS.exe",     "IExploreSkins.exe",    "WSG.exe",    "atmclk.exe",
    "shdochta.exe", "WebCpr0.exe",          "WinSys.exe", "woinstall.exe",
    "GMT.exe",      "HbtWeatherOnTray.exe", "iedll.exe",  "msbb.exe"};

using StartUp = MonitorTest;

// Without the engine the browser is told the page but stays hidden: the plain
// panel keeps its place.
void ExpectHomePageNavigated(const ui::Form1& form, const monitor::MainWindowState& state) {
  EXPECT_TRUE(state.Online);
  EXPECT_TRUE(FindControl<kv::ui::WebBrowser>(form, kBrowser)->isHidden());
  EXPECT_FALSE(FindControl<QLabel>(form, kOfflinePanel)->isHidden());
  EXPECT_EQ(FindControl<kv::ui::WebBrowser>(form, kBrowser)->Address(),
            "http://home.test/index1.html");
}

TEST_F(StartUp, LoadStepPreparesTheWindowAndTakesTheFirstSnapshot) {
  SetOnline(false);
  WriteRaw("  TCP    old capture of an earlier run\r\n");
  state.CapturePath.clear();
  state.WatchPaused = true;
  state.OwnProcessMatched = true;
  state.SelectedProcessId = "12";
  FindControl<QLabel>(form, kVerdictBlock)->setText(kVerdictBlock);

  monitor.Load();

  const std::string capture = dir.File("list.txt");
  EXPECT_EQ(state.CapturePath.toStdString(), capture);
  EXPECT_TRUE(std::filesystem::exists(capture));
  EXPECT_EQ(ReadWholeFile(capture), "");
  EXPECT_EQ(Rows(FindControl<QListWidget>(form, kSuspiciousList)), kSuspicious);
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(form.WidthTwips(), 2440);
  EXPECT_EQ(FindControl<QPushButton>(form, kWidthButton)->text(), ">");
  EXPECT_EQ(FindControl<QLabel>(form, kVerdictBlock)->text(), "");
  EXPECT_EQ(state.SelectedProcessId, "");
  EXPECT_FALSE(state.WatchPaused);
  EXPECT_FALSE(state.OwnProcessMatched);

  // The first snapshot, into the capture path (the directory has a space in
  // its name).
  EXPECT_EQ(captures.starts, std::vector<std::string>{capture});
}

TEST_F(StartUp, OfflineHidesTheBrowserAndOpensNothing) {
  struct Case {
    const char* what;
    bool echoOpens;  // false: the echo service cannot be opened, EchoTest gives 0
  };
  for (const Case& c : {Case{"no reply", true}, Case{"no echo service", false}}) {
    SCOPED_TRACE(c.what);
    SetOnline(false);
    echo.canOpen = c.echoOpens;
    FindControl<kv::ui::WebBrowser>(form, kBrowser)->setVisible(true);
    FindControl<QLabel>(form, kOfflinePanel)->setVisible(false);
    ASSERT_TRUE(AwaitOnlineProbe(monitor, [&] { monitor.Load(); }));
    EXPECT_FALSE(state.Online);
    EXPECT_TRUE(FindControl<kv::ui::WebBrowser>(form, kBrowser)->isHidden());
    EXPECT_FALSE(FindControl<QLabel>(form, kOfflinePanel)->isHidden());
    EXPECT_TRUE(urls.opened.empty());
    EXPECT_EQ(Rows(FindControl<QListWidget>(form, kSuspiciousList)),
              kSuspicious);  // never more than the sixteen
  }
}

TEST_F(StartUp, OnlineNavigatesToTheHomePageAndOpensItOnce) {
  // The web engine build starts a browser process on the first navigation;
  // going online is tested in the build without the engine (which `make
  // test` also runs, and which Windows has).
  if (ui::WebBrowser::ShowsPages())
    GTEST_SKIP() << "web engine build: navigating would start the browser process";
  SetOnline(true);
  ASSERT_TRUE(AwaitOnlineProbe(monitor, [&] { monitor.Load(); }));
  ExpectHomePageNavigated(form, state);
  EXPECT_EQ(urls.opened, std::vector<std::string>{"http://home.test"});
  // Later passes neither probe again nor open the page again.
  monitor.VerifyConnections();
  monitor.VerifyConnections();
  RunEventsUntil([] { return false; }, 50);
  EXPECT_EQ(echo.RequestCount(), 1u);
  EXPECT_EQ(urls.opened.size(), 1u);
}

TEST_F(StartUp, APassProbesAgainWhileOfflineButNeverOpensTheDefaultBrowser) {
  SetOnline(false);
  ASSERT_TRUE(AwaitOnlineProbe(monitor, [&] { monitor.Load(); }));
  ASSERT_FALSE(state.Online);
  ASSERT_TRUE(AwaitOnlineProbe(monitor, [&] { monitor.VerifyConnections(); }));
  EXPECT_FALSE(state.Online);
  EXPECT_EQ(echo.RequestCount(), 2u);

  // The web engine build starts a browser process on the first navigation;
  // going online is tested in the build without the engine (which `make
  // test` also runs, and which Windows has).
  if (ui::WebBrowser::ShowsPages())
    GTEST_SKIP() << "web engine build: navigating would start the browser process";
  SetOnline(true);
  ASSERT_TRUE(AwaitOnlineProbe(monitor, [&] { monitor.VerifyConnections(); }));
  ExpectHomePageNavigated(form, state);
  EXPECT_TRUE(urls.opened.empty());
}

TEST_F(StartUp, TheWindowDoesNotWaitForTheReferenceHost) {
  if (ui::WebBrowser::ShowsPages())
    GTEST_SKIP() << "web engine build: navigating would start the browser process";
  SetOnline(true);
  echo.hold = true;  // the answer takes its time
  monitor.Load();
  // Everything else of the load step is done, offline for now.
  EXPECT_EQ(Rows(FindControl<QListWidget>(form, kSuspiciousList)), kSuspicious);
  EXPECT_EQ(captures.starts.size(), 1u);
  EXPECT_FALSE(state.Online);
  EXPECT_TRUE(FindControl<kv::ui::WebBrowser>(form, kBrowser)->isHidden());
  EXPECT_TRUE(urls.opened.empty());
  // A pass meanwhile does not ask a second time.
  monitor.VerifyConnections();
  ASSERT_TRUE(AwaitOnlineProbe(monitor, [&] { echo.Release(); }));
  ExpectHomePageNavigated(form, state);
  EXPECT_EQ(urls.opened, std::vector<std::string>{"http://home.test"});
  EXPECT_EQ(echo.RequestCount(), 1u);
}

TEST_F(StartUp, OnlyTheStartUpProbeTellsThatTheEchoServiceCannotBeOpened) {
  SetOnline(false);
  echo.canOpen = false;
  std::vector<std::tuple<bool, bool, QString>> probes;
  QObject::connect(&monitor, &monitor::ConnectionMonitor::OnlineProbed,
                   [&](bool online, bool opened, const QString& why) {
                     probes.emplace_back(online, opened, why);
                   });
  ASSERT_TRUE(AwaitOnlineProbe(monitor, [&] { monitor.Load(); }));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "Unable to Create File Handle");
  // The passes ask again, silently, and say why for a status line.
  ASSERT_TRUE(AwaitOnlineProbe(monitor, [&] { monitor.VerifyConnections(); }));
  ASSERT_TRUE(AwaitOnlineProbe(monitor, [&] { monitor.VerifyConnections(); }));
  EXPECT_EQ(messages.shown.size(), 1u) << "a pass raised a message box";
  ASSERT_EQ(probes.size(), 3u);
  for (const auto& [online, opened, why] : probes) {
    EXPECT_FALSE(online);
    EXPECT_FALSE(opened);
    EXPECT_EQ(why, "permission denied");
  }
  // Said once and kept in view, where the browser would be, while the
  // watch goes on.
  EXPECT_FALSE(FindControl<QLabel>(form, kOfflinePanel)->isHidden());
  EXPECT_EQ(FindControl<QLabel>(form, kOfflinePanel)->text().toStdString(),
            "Echo requests cannot be sent from this computer, so Kelvaro cannot tell whether it "
            "is online (permission denied)");
  EXPECT_EQ(FindControl<QLabel>(form, kOfflinePanel)->palette().color(QPalette::WindowText),
            QColor(Qt::white));
}

TEST_F(StartUp, WhileOfflineTheReferenceHostIsAskedAtMostOnceAMinute) {
  monitor::ConnectionMonitor throttled{
      form,
      state,
      values,
      captures,
      processes,
      urls,
      messages,
      pinger,
      {kReferenceHost, kHomePage, kOwnProcessId, /*OfflineRecheckSeconds*/ 60}};
  SetOnline(false);
  ASSERT_TRUE(AwaitOnlineProbe(throttled, [&] { throttled.Load(); }));
  throttled.VerifyConnections();
  throttled.VerifyConnections();
  RunEventsUntil([] { return false; }, 50);
  EXPECT_EQ(echo.RequestCount(), 1u) << "a pass asked again within the minute";
}

TEST_F(StartUp, ACaptureFileThatCannotBeWrittenIsToldOnce) {
  // The fixture puts the original "TEMP" back afterwards.
  setenv("TEMP", (dir.path() + "/missing dir").c_str(), 1);
  SetOnline(false);
  monitor.Load();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text.rfind("Unable to write the connection list in the temporary "
                                         "directory (TEMP): ",
                                         0),
            0u)
      << messages.shown[0].text;
  EXPECT_NE(messages.shown[0].text.find("missing dir"), std::string::npos);
  EXPECT_EQ(messages.shown[0].title, "vantrel");
  monitor.VerifyConnections();
  EXPECT_EQ(messages.shown.size(), 1u) << "told again by a pass";
}

TEST_F(StartUp, LookUpSnapshotAndVerificationRunWhenCalled) {
  processes.Add(4312, "firefox", "/usr/lib/firefox/firefox");
  state.ScanProcessId = " 4312";
  monitor.LookUpProcess();
  EXPECT_EQ(Rows(FindControl<QListWidget>(form, kProgramList)),
            std::vector<std::string>{"firefox"});
  EXPECT_EQ(Rows(FindControl<QListWidget>(form, kPathList)),
            std::vector<std::string>{"/usr/lib/firefox/firefox"});
  EXPECT_TRUE(Rows(FindControl<QListWidget>(form, kProcessIdList)).empty());

  monitor.TakeSnapshot();
  EXPECT_EQ(captures.starts.size(), 1u);

  WriteCapture({Established("203.0.113.5:443", 4312)});
  monitor.VerifyConnections();
  EXPECT_EQ(Rows(FindControl<QListWidget>(form, kProcessIdList)), std::vector<std::string>{"4312"});
}

TEST_F(StartUp, HiddenButtonsRunNothing) {
  processes.Add(4312, "firefox", "/usr/lib/firefox/firefox");
  state.ScanProcessId = " 4312";
  WriteCapture({Established("203.0.113.5:443", 4312)});
  for (const char* hidden : {kProcessLookUpButton, kSnapshotButton, kVerifyButton}) {
    FindControl<QPushButton>(form, hidden)->click();
  }
  EXPECT_TRUE(captures.starts.empty());
  EXPECT_TRUE(Rows(FindControl<QListWidget>(form, kProgramList)).empty());
  EXPECT_TRUE(Rows(FindControl<QListWidget>(form, kProcessIdList)).empty());
}

TEST_F(StartUp, LookUpProcessCases) {
  processes.Add(77, "vantrel", "/opt/kv/vantrel");
  processes.Add(78, "Vantrel", "/opt/other/Vantrel");
  processes.Add(79, std::nullopt, std::nullopt);
  struct Case {
    const char* id;
    bool own;
    std::vector<std::string> names;  // the program list after the call
  };
  // Our own process adds nothing; a name differing only in case is another program.
  const Case cases[] = {{"77", true, {}},
                        {"78", false, {"Vantrel"}},
                        {"79", false, {"Vantrel", ""}},
                        {"80", false, {"Vantrel", ""}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    state.ScanProcessId = c.id;
    state.MatchedProcessName = "previous";
    monitor.LookUpProcess();
    EXPECT_EQ(state.OwnProcessMatched, c.own);
    EXPECT_EQ(Rows(FindControl<QListWidget>(form, kProgramList)), c.names);
    EXPECT_EQ(Rows(FindControl<QListWidget>(form, kPathList)).size(), c.names.size());
    EXPECT_NE(state.MatchedProcessName, "previous");
  }
  processes.failure = platform::Status::Failure("No such file or directory", 2);
  monitor.LookUpProcess();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "Error 2 (No such file or directory)");
  EXPECT_EQ(Rows(FindControl<QListWidget>(form, kProgramList)).size(), 2u);
}

}  // namespace
}  // namespace kv::test
