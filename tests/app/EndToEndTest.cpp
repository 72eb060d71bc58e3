// The whole program as a user meets it, in process: the application built
// on the real Linux services (the capture helper, /proc, ICMP, the name
// service, process control), driven through its windows by mouse clicks,
// against test hosts in network namespaces:
//
//   client ── r1 ── target   (a TCP service on the target, port 7777)
//
// Where the program lives: the whole scenario runs on the main thread inside
// the client (Netns::RunIn). The thread's network namespace is the client's, so
// the ICMP sockets of "target", "trace" and the start-up probe are made
// there, and the client's hosts file (bound over /etc/hosts for this thread
// only) answers the name lookups. Programs the application starts are forked
// from this thread and inherit its namespaces: the capture helper therefore
// lists the client's connections, which exist nowhere else on this machine;
// the test checks that the capture names the client's connection to the
// target. Only the web addresses and message boxes are recorded instead of
// opened and shown. Nothing here can reach an address outside this machine.
//
// The start-up probe asks an address of the test network that r1 reports
// unreachable, so the program starts offline. Online, the embedded browser's
// engine would start threads from this thread while it is inside the client;
// they would share its namespaces and keep it from ever coming back.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>

#include "LiveApplication.h"
#include "UserGestures.h"
#include "actions/ForensicWindow.h"
#include "platform/CaptureFormat.h"
#include "platform/Files.h"
#include "support/Controls.h"
#include "support/FakeProcessTable.h"
#include "support/RoutePath.h"
#include "support/ServedRoute.h"
#include "support/TcpService.h"
#include "support/TempDir.h"
#include "ui/FindControl.h"
#include "ui/Form10.h"
#include "ui/WebBrowser.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

constexpr int kLocalServicePort = 8080;
// Routed to r1, which answers for it with "host unreachable" at once.
constexpr const char* kReferenceHost = "10.213.99.1";

// Design colours (0x00BBGGRR) of the window itself for each verdict.
constexpr uint32_t kWindowGreen = 0x00C000;
constexpr uint32_t kWindowYellow = 0x00C0C0;
constexpr uint32_t kWindowRed = 0x0000C0;

class EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!Netns::Available(&why)) GTEST_SKIP() << why;
    route_.emplace(net_, 1);
    ASSERT_TRUE(route_->ok()) << route_->error();
    path_ = route_->Path();
    ASSERT_TRUE(net_.AddRoute("client", "10.213.99.0/24", path_.routerAddresses[0]));
    ASSERT_EQ(net_.Exec("r1", {"ip", "route", "add", "unreachable", kReferenceHost}), 0);
    ASSERT_TRUE(net_.ok()) << net_.error();
    service_ = route_->Service();
  }

  pid_t StartClientProgram(const std::string& name) { return route_->StartClientProgram(name); }

  Netns net_;
  std::optional<ServedRoute> route_;
  RoutePath path_;
  std::string service_;  // the target's address and port as the remote address list shows them
  TempDir temp_{"kv end to end temp"};  // "TEMP", with spaces in its path
};

TEST_F(EndToEnd, WatchTargetTraceSaveKillAndASuspiciousProgram) {
  // Whatever fails below, the thread comes back to its own namespaces.
  const bool ran = RunApplicationIn(net_, "client", [&] {
    const ScopedEnvironment temp("TEMP", temp_.path().c_str());
    // A service of the client host itself: the capture always holds a TCP
    // line, so a pass without external connections paints green.
    const int localService = ListenTcp(INADDR_ANY, kLocalServicePort);
    ASSERT_GE(localService, 0);

    LiveApplication live(LiveOptions{.referenceHost = kReferenceHost});
    ui::Form1& form = live.Main();
    live.App().Start();

    // Offline: the black panel in place of the browser, nothing opened.
    EXPECT_FALSE(live.App().State().Online);
    EXPECT_FALSE(FindControl<kv::ui::WebBrowser>(form, kBrowser)->isVisible());
    EXPECT_TRUE(FindControl<QLabel>(form, kOfflinePanel)->isVisible());
    EXPECT_TRUE(live.urls.opened.empty());
    EXPECT_EQ(live.App().State().CapturePath.toStdString(), temp_.File("list.txt"));
    EXPECT_EQ(Rows(FindControl<QListWidget>(form, kSuspiciousList)).size(), 16u);

    const pid_t ordinary = StartClientProgram("kvclient");
    ASSERT_GT(ordinary, 0) << net_.error();

    // "ON": watch mode, and a yellow verdict once the client's connection is
    // captured.
    Click(FindControl<QPushButton>(form, kWatchButton));
    EXPECT_EQ(FindControl<QPushButton>(form, kWatchButton)->text(), "II");
    EXPECT_TRUE(FindControl<QTimer>(form, kWatchTimer)->isActive());
    const auto listedAlone = [&](const std::string& name) {
      return Rows(FindControl<QListWidget>(form, kProgramList)) == std::vector<std::string>{name} &&
             Colour(&form) == Design(kWindowYellow);
    };
    ASSERT_TRUE(WaitUntil([&] { return listedAlone("kvclient"); }, 15000))
        << "programs: "
        << ::testing::PrintToString(Rows(FindControl<QListWidget>(form, kProgramList)));
    EXPECT_EQ(Rows(FindControl<QListWidget>(form, kProcessIdList)),
              std::vector<std::string>{std::to_string(ordinary)});
    EXPECT_EQ(Rows(FindControl<QListWidget>(form, kRemoteList)),
              std::vector<std::string>{service_});
    const std::vector<std::string> paths = Rows(FindControl<QListWidget>(form, kPathList));
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(WithoutOriginMark(paths[0]), route_->ProgramPath("kvclient"));
    EXPECT_EQ(Colour(FindControl<QLabel>(form, kVerdictBlock)), Design(0x80FFFF));
    EXPECT_EQ(FindControl<QLabel>(form, kAlertPeak)->text(), "1");
    // The capture was taken in the client host: only there does this
    // connection exist.
    EXPECT_NE(ReadWholeFile(temp_.File("list.txt")).find(service_), std::string::npos);

    // ">" widens the window to show "target" and "trace"; then the user
    // picks the connection.
    Click(FindControl<QPushButton>(form, kWidthButton));
    EXPECT_EQ(FindControl<QPushButton>(form, kWidthButton)->text(), "<");
    ClickRow(FindControl<QListWidget>(form, kProgramList),
             RowOf(FindControl<QListWidget>(form, kProgramList), "kvclient"));
    EXPECT_EQ(live.App().Values().SelectedRemoteAddress.toStdString(), path_.targetAddress);
    EXPECT_EQ(live.App().State().SelectedProcessName, "kvclient");
    EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text(), "");

    // "target": the target answers and the client's hosts file names it.
    Click(FindControl<QPushButton>(form, kTargetButton));
    const std::string named =
        "This process is acceding to the remote computer:  " + path_.targetName;
    EXPECT_TRUE(WaitUntil(
        [&] {
          return FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text().toStdString() ==
                 named;
        },
        10000))
        << FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text().toStdString();
    EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text().toStdString(), named);
    EXPECT_EQ(FindControl<QListWidget>(form, kProgramList)->toolTip().toStdString(), named);
    EXPECT_FALSE(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->font().bold());
    EXPECT_EQ(form.windowTitle(), "KV 3.3.1");
    EXPECT_EQ(live.App().Values().RemoteHostName.toStdString(), path_.targetName);

    // "trace", then "start" in the forensic window: the router, then the
    // target, each with its measured time and its name.
    Click(FindControl<QPushButton>(form, kTraceButton));
    actions::ForensicWindow* forensic = live.App().Actions().Windows().Forensic();
    ASSERT_NE(forensic, nullptr);
    ui::Form10& form10 = forensic->Form();
    EXPECT_TRUE(form10.isVisible());
    EXPECT_EQ(form10.windowTitle(), "Kelvaro - FORENSIC - Ready for trace");
    EXPECT_EQ(ui::FindControl<QLabel>(form10, kTargetName)->text().toStdString(),
              "=> " + path_.targetName);
    Click(ui::FindControl<QPushButton>(form10, kForensicStartButton));
    EXPECT_TRUE(
        WaitUntil([&] { return form10.windowTitle() == "Kelvaro - FORENSIC - Ready"; }, 15000));
    const std::vector<std::string> trace = Rows(ui::FindControl<QListWidget>(form10, kTraceList));
    ASSERT_EQ(trace.size(), 2u) << ::testing::PrintToString(trace);
    const std::pair<std::string, std::string> hops[] = {
        {path_.routerAddresses[0], path_.routerNames[0]}, {path_.targetAddress, path_.targetName}};
    for (size_t hop = 0; hop < trace.size(); ++hop) {
      const std::string& row = trace[hop];
      SCOPED_TRACE(row);
      ASSERT_GE(row.size(), 28u);
      EXPECT_EQ(row.substr(0, 4), std::to_string(hop + 1) + "   ");
      // Measured whole milliseconds: a hop of the test network answers in
      // under one, "0 ms".
      EXPECT_TRUE(std::regex_match(row.substr(4, 8), std::regex("[0-9]+ ms *")));
      const std::string& address = hops[hop].first;
      EXPECT_EQ(row.substr(12), address + std::string(16 - address.size(), ' ') + hops[hop].second);
    }
    EXPECT_EQ(ui::FindControl<QListWidget>(form10, kTraceList)->currentRow(), 1);

    // "save  Log": one CR LF line per row, in list order, nothing else.
    Click(ui::FindControl<QPushButton>(form10, kForensicSaveButton));
    ASSERT_FALSE(live.messages.shown.empty());
    EXPECT_EQ(live.messages.shown.back().Designed(),
              "Saved! Keep this file in case of \"suspicion of computer hacking\" for police "
              "investigation");
    EXPECT_EQ(live.messages.shown.back().title, "Kelvaro");
    EXPECT_EQ(live.messages.shown.back().owner, OwnerOf(form10));
    EXPECT_EQ(ReadWholeFile(temp_.File("Morlatrace.log")), trace[0] + "\r\n" + trace[1] + "\r\n");

    // "kill" right after picking the row again (every tick refills the
    // lists and clears the selected identifier).
    ClickRow(FindControl<QListWidget>(form, kProgramList),
             RowOf(FindControl<QListWidget>(form, kProgramList), "kvclient"));
    Click(FindControl<QPushButton>(form, kKillButton));
    EXPECT_EQ(live.messages.shown.back().text,
              "Connection aborted, Click the \"ON\" button to refresh");
    EXPECT_TRUE(WaitUntil([&] { return HasEnded(ordinary); }, 5000)) << "the client still runs";
    // The next pass drops it, and nothing else is left: green.
    EXPECT_TRUE(WaitUntil(
        [&] {
          return FindControl<QListWidget>(form, kProgramList)->count() == 0 &&
                 Colour(&form) == Design(kWindowGreen);
        },
        15000))
        << "programs: "
        << ::testing::PrintToString(Rows(FindControl<QListWidget>(form, kProgramList)));
    EXPECT_TRUE(FindControl<QTimer>(form, kWatchTimer)->isActive());

    // A program named like a known intruder's tool: red, the warning, and
    // the watch stops.
    const size_t shownBefore = live.messages.shown.size();
    const pid_t suspicious = StartClientProgram("putty.exe");
    ASSERT_GT(suspicious, 0) << net_.error();
    ASSERT_TRUE(WaitUntil([&] { return live.messages.shown.size() > shownBefore; }, 15000))
        << "no warning; programs: "
        << ::testing::PrintToString(Rows(FindControl<QListWidget>(form, kProgramList)));
    const ShownMessage& warning = live.messages.shown.back();
    EXPECT_EQ(warning.text,
              "WARNING!!! your computer is hacked with the software putty.exe "
              "located on your hard drive " +
                  route_->ProgramPath("putty.exe") +
                  " by the remote computer IP address: " + service_);
    EXPECT_EQ(warning.title, "vantrel");
    EXPECT_EQ(warning.icon, platform::MessageIcon::Critical);
    EXPECT_EQ(warning.owner, OwnerOf(form));
    EXPECT_EQ(Colour(&form), Design(kWindowRed));
    EXPECT_EQ(Colour(FindControl<QLabel>(form, kVerdictBlock)), Design(0x8080FF));
    EXPECT_FALSE(FindControl<QTimer>(form, kWatchTimer)->isActive());
    EXPECT_EQ(FindControl<QPushButton>(form, kWatchButton)->text(), "ON");
    EXPECT_EQ(Rows(FindControl<QListWidget>(form, kProgramList)).back(), "putty.exe");
    // Once stopped, no further pass runs and nothing more is shown.
    QTest::qWait(2500);
    EXPECT_EQ(live.messages.shown.size(), shownBefore + 1);

    // "Quit" ends the program, the forensic window still open.
    Click(FindControl<QPushButton>(form, kQuitButton));
    EXPECT_EQ(live.quits, 1);
    close(localService);
  });
  EXPECT_TRUE(ran) << net_.error();
}

// A watch tick empties the lists, and the capture's first TCP row is often
// not an established one: the verdict must still never flash green while a
// program holds an external connection.
TEST(WatchVerdict, TicksNeverFlashGreenWhileAConnectionIsListed) {
  TempDir temp("kv watch verdict");
  const ScopedEnvironment variable("TEMP", temp.path().c_str());
  FakeProcessTable table;
  table.Add(4312, "kvclient", "/opt/kv/kvclient");
  CaptureLeftAlone leftAlone;
  leftAlone.holders = &table.rows;
  LiveApplication live(LiveOptions{.captures = &leftAlone, .processes = &table});
  ui::Form1& form = live.Main();
  live.App().Start();
  platform::SocketRow closing;
  closing.state = platform::TcpState::TimeWait;
  closing.local.bytes = {10, 0, 0, 2};
  closing.local.port = 40000;
  closing.remote.bytes = {203, 0, 113, 5};
  closing.remote.port = 443;
  platform::SocketRow held = closing;
  held.state = platform::TcpState::Established;
  held.local.port = 49200;
  held.processId = 4312;
  ASSERT_TRUE(platform::WriteFileAtomically(temp.File("list.txt"),
                                            platform::FormatCapture({held, closing})));

  Click(FindControl<QPushButton>(form, kWatchButton));
  ASSERT_EQ(Colour(&form), Design(kWindowYellow));
  int ticks = 0;
  QObject::connect(FindControl<QTimer>(form, kWatchTimer), &QTimer::timeout, [&] { ++ticks; });
  std::vector<QColor> painted;
  struct PaletteWatch : QObject {
    std::function<void()> changed;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::PaletteChange) changed();
      return false;
    }
  } watch;
  watch.changed = [&] { painted.push_back(Colour(&form)); };
  form.installEventFilter(&watch);
  ASSERT_TRUE(WaitUntil([&] { return ticks >= 3; }, 10000));
  form.removeEventFilter(&watch);
  EXPECT_EQ(Rows(FindControl<QListWidget>(form, kProgramList)),
            std::vector<std::string>{"kvclient"});
  EXPECT_EQ(std::count(painted.begin(), painted.end(), Design(kWindowGreen)), 0)
      << painted.size() << " palette changes in " << ticks << " ticks";
}

}  // namespace
}  // namespace kv::test
