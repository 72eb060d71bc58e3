// The whole application given bad input: broken capture files, a "TEMP" that
// is missing, empty, a file, a missing or read-only directory, a process
// table that fails, host texts that are too long or not ASCII, and process
// names that are not ASCII. Never a crash, never a hang, never an earlier
// capture or trace log lost.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include "LiveApplication.h"
#include "UserGestures.h"
#include "actions/ForensicWindow.h"
#include "core/Text.h"
#include "core/Verdict.h"
#include "support/ChildProcess.h"
#include "support/Controls.h"
#include "support/FakeProcessTable.h"
#include "support/Netns.h"
#include "support/TempDir.h"
#include "ui/FindControl.h"
#include "ui/Form10.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kClientId = 4312;
constexpr uint32_t kWindowYellow = 0x00C0C0;
constexpr uint32_t kWindowRed = 0x0000C0;
constexpr uint32_t kButtonFaceDesign = core::kButtonFaceColor;

// A capture row as the capture helper lays it out.
std::string CaptureRow(const std::string& remote, uint32_t id) {
  const auto pad = [](std::string text, size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text + ' ';
  };
  return "  TCP    " + pad("10.0.0.2:49200", 23) + pad(remote, 23) + pad("ESTABLISHED", 16) +
         std::to_string(id);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// True while a capture helper started for capturePath runs.
bool CaptureHelperRuns(const std::string& capturePath) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string commandLine = ReadWholeFile(entry.path().string() + "/cmdline");
    if (commandLine.find("vantrel-netstat") != std::string::npos &&
        commandLine.find(capturePath) != std::string::npos) {
      return true;
    }
  }
  return false;
}

class BadInput : public testing::Test {
 protected:
  BadInput() {
    table_.Add(kClientId, "kvclient", "/opt/kv/kvclient");
    leftAlone_.holders = &table_.rows;
  }

  // The application on a fake process table and a launcher that leaves the
  // capture file alone, started.
  LiveApplication& StartWithCapture(const std::string& bytes) {
    live_ = std::make_unique<LiveApplication>(
        LiveOptions{.captures = &leftAlone_, .processes = &table_});
    live_->App().Start();
    WriteFile(CapturePath(), bytes);
    return *live_;
  }

  std::string CapturePath() const { return temp_.File("list.txt"); }

  TempDir temp_{"kv bad input"};
  ScopedEnvironment tempVariable_{"TEMP", temp_.path().c_str()};
  CaptureLeftAlone leftAlone_;
  FakeProcessTable table_;
  std::unique_ptr<LiveApplication> live_;
};

TEST_F(BadInput, BrokenCapturesStillListTheirRealConnection) {
  const std::string good = CaptureRow("203.0.113.5:443", kClientId);
  std::string garbage;
  uint32_t seed = 7;
  for (int i = 0; i < 8192; ++i) {
    seed = seed * 1103515245u + 12345u;
    garbage += static_cast<char>(seed >> 23);
  }
  const std::string nuls("\0\0\0TCP\0\0", 8);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"binary garbage", garbage + "\r\n" + good + "\r\n" + garbage},
      {"NUL bytes", nuls + "\r\n" + good + "\r\n" + nuls + good + "\r\n"},
      {"a 10 MB line", std::string(10 << 20, 'x') + "\r\n" + good + "\r\n"},
      {"no final line break", "Active Connections\r\n\r\n" + good},
      {"LF line ends", "Active Connections\n\n" + good + "\n"},
  };
  LiveApplication& live = StartWithCapture("");
  ui::Form1& form = live.Main();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(CapturePath(), c.bytes);
    Click(FindControl<QPushButton>(form,
                                   kWatchButton));  // "ON": clears the lists and verifies at once
    EXPECT_EQ(
        Listed(form),
        (Listing{{"kvclient", std::to_string(kClientId), "203.0.113.5:443", "/opt/kv/kvclient"}}));
    EXPECT_EQ(Colour(&form), Design(kWindowYellow));
    EXPECT_EQ(live.App().State().AlertCount, 1);
    EXPECT_LT(FindControl<QPlainTextEdit>(form, kRunningLog)->toPlainText().size(), 1 << 20)
        << "the running log is not bounded";
    Click(FindControl<QPushButton>(form, kWatchButton));
    EXPECT_TRUE(live.messages.shown.empty());
  }

  // Lines ended by CR alone read as one line that is no connection row:
  // nothing is invented and nothing is painted red.
  WriteFile(CapturePath(), "Active Connections\r\r" + good + "\r" + good + "\r");
  Click(FindControl<QPushButton>(form, kWatchButton));
  const Listing listed = Listed(form);
  EXPECT_LE(listed.size(), 2u);
  for (const auto& row : listed) EXPECT_EQ(row[2], "203.0.113.5:443");
  EXPECT_NE(Colour(&form), Design(kWindowRed));
}

TEST_F(BadInput, ACaptureThatIsMissingIsNoDataUntilOneComesBack) {
  LiveApplication& live = StartWithCapture(CaptureRow("203.0.113.5:443", kClientId) + "\r\n");
  ui::Form1& form = live.Main();
  monitor::ConnectionMonitor& monitor = live.App().Monitor();
  monitor.VerifyConnections();
  ASSERT_EQ(Listed(form).size(), 1u);
  ASSERT_EQ(Colour(&form), Design(kWindowYellow));

  // What was listed a moment ago is no longer this machine's state: no
  // rows, no colour, and the reason in view; no box to click away.
  fs::remove(CapturePath());
  monitor.VerifyConnections();
  EXPECT_TRUE(Listed(form).empty());
  EXPECT_EQ(Colour(&form), Design(kButtonFaceDesign));
  EXPECT_TRUE(monitor.ShowsNoData());
  EXPECT_NE(form.NoDataText().toStdString().find(CapturePath()), std::string::npos)
      << form.NoDataText().toStdString();
  EXPECT_EQ(live.App().State().AlertCount, 0);
  EXPECT_EQ(FindControl<QLabel>(form, kAlertPeak)->text(), "1");
  EXPECT_TRUE(live.messages.shown.empty());

  // The watch goes on over the missing file, and the verdict comes back
  // with it by itself.
  Click(FindControl<QPushButton>(form, kWatchButton));
  EXPECT_TRUE(monitor.ShowsNoData());
  WriteFile(CapturePath(), CaptureRow("203.0.113.5:443", kClientId) + "\r\n");
  EXPECT_TRUE(WaitUntil([&] { return Listed(form).size() == 1; }, 5000));
  EXPECT_FALSE(monitor.ShowsNoData());
  EXPECT_EQ(Colour(&form), Design(kWindowYellow));
  Click(FindControl<QPushButton>(form, kWatchButton));
}

TEST_F(BadInput, AProcessTableTheWindowCannotReadChangesNoPass) {
  // Who holds each connection comes with the capture, from the helper that
  // may read every process: the window's own table is not asked.
  const std::string capture = CaptureRow("203.0.113.5:443", kClientId) + "\r\n" +
                              CaptureRow("203.0.113.6:443", kClientId) + "\r\n";
  LiveApplication& live = StartWithCapture(capture);
  ui::Form1& form = live.Main();
  live.App().Monitor().VerifyConnections();
  const Listing earlier = Listed(form);
  ASSERT_EQ(earlier.size(), 2u);
  table_.failure = platform::Status::Failure("Permission denied", 13);
  form.ClearConnections();
  live.App().Monitor().VerifyConnections();
  EXPECT_EQ(Listed(form), earlier);
  EXPECT_TRUE(live.messages.shown.empty());
  EXPECT_EQ(table_.reads, 0);
}

// The temporary directory the program is given, and what it makes of it.
struct TempCase {
  const char* what;
  std::optional<std::string> temp;  // nullopt: "TEMP" unset
  std::string directory;            // where the program puts its files
  bool writable;
};

TEST(BadTemp, UnsetEmptyFileMissingOrSpacedTempNeverBreaksTheProgram) {
  // Without TEMP the files go to a directory of the user's alone, never to
  // the shared temporary directory.
  TempDir home("kv home");
  const ScopedEnvironment homeVariable("HOME", home.path().c_str());
  const ScopedEnvironment cache("XDG_CACHE_HOME", nullptr);
  const std::string own = home.path() + "/.cache/kelvaro";
  TempDir spaced("kv temp with  spaces");
  TempDir other("kv not a directory");
  const std::string file = other.File("a file");
  WriteFile(file, "not to be lost\r\n");
  const std::string missing = other.File("missing dir");
  const TempCase cases[] = {
      {"unset", std::nullopt, own, true},
      {"empty", "", own, true},
      {"with spaces", spaced.path(), spaced.path(), true},
      {"a file", file, file, false},
      {"a missing directory", missing, missing, false},
  };
  for (const TempCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedEnvironment temp("TEMP", c.temp ? c.temp->c_str() : nullptr);
    FakeProcessTable noProcesses;
    LiveApplication live(LiveOptions{.processes = &noProcesses});
    ui::Form1& form = live.Main();
    live.App().Start();  // the real capture helper takes the first snapshot
    const std::string capture = live.App().State().CapturePath.toStdString();
    EXPECT_EQ(capture, c.directory + "/list.txt");
    if (c.writable) {
      EXPECT_TRUE(WaitUntil([&] { return !ReadWholeFile(capture).empty(); }, 10000))
          << "the capture helper wrote nothing at " << capture;
    } else {
      EXPECT_TRUE(WaitUntil([&] { return !CaptureHelperRuns(capture); }, 10000));
    }
    Click(FindControl<QPushButton>(form, kWatchButton));
    Click(FindControl<QPushButton>(form, kWatchButton));

    Click(FindControl<QPushButton>(form,
                                   kTraceButton));  // "trace", then "save  Log" of the empty list
    ASSERT_NE(live.App().Actions().Windows().Forensic(), nullptr);
    ui::Form10& form10 = live.App().Actions().Windows().Forensic()->Form();
    Click(ui::FindControl<QPushButton>(form10, kForensicSaveButton));
    ASSERT_FALSE(live.messages.shown.empty());
    // The forensic window's box belongs to it, not to the main window.
    EXPECT_EQ(live.messages.shown.back().owner, OwnerOf(form10));
    if (c.writable) {
      EXPECT_EQ(live.messages.shown.back().Designed(), actions::kTraceLogSavedMessage);
      EXPECT_TRUE(fs::is_regular_file(c.directory + "/Morlatrace.log"));
      EXPECT_EQ(fs::status(c.directory + "/Morlatrace.log").permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
    } else {
      // The designed text, then why.
      EXPECT_THAT(live.messages.shown.back().text, testing::MatchesRegex("Error 12: .+"));
    }
  }
  EXPECT_EQ(ReadWholeFile(file), "not to be lost\r\n");
  EXPECT_FALSE(fs::exists(missing));
}

// Runs fn as the user nobody when we are root, who writes anywhere: the
// effective user of every thread changes, and so of every program started
// meanwhile.
void AsUnprivilegedUser(const std::function<void()>& fn) {
  const bool root = geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  ASSERT_TRUE(!root || seteuid(kNobody) == 0) << "cannot become nobody";
  fn();
  if (root) {
    ASSERT_EQ(seteuid(0), 0);
    // Changing users made the process undumpable; back to normal.
    prctl(PR_SET_DUMPABLE, 1);
  }
}

TEST(BadTemp, AReadOnlyTempKeepsTheEarlierCaptureAndTraceLog) {
  TempDir temp("kv read only temp");
  const std::string capture = temp.File("list.txt");
  const std::string log = temp.File("Morlatrace.log");
  WriteFile(capture, "earlier capture\r\n");
  WriteFile(log, "1   12 ms   10.0.0.1\r\n");
  ASSERT_EQ(chmod(temp.path().c_str(), 0555), 0);
  const ScopedEnvironment variable("TEMP", temp.path().c_str());
  FakeProcessTable noProcesses;
  LiveApplication live(LiveOptions{.processes = &noProcesses});
  ui::Form1& form = live.Main();

  AsUnprivilegedUser([&] {
    live.App().Start();  // empties the capture and starts the real helper
    Click(FindControl<QPushButton>(form, kWatchButton));
    Click(FindControl<QPushButton>(form, kWatchButton));
    Click(FindControl<QPushButton>(form, kTraceButton));
    ASSERT_NE(live.App().Actions().Windows().Forensic(), nullptr);
    Click(ui::FindControl<QPushButton>(live.App().Actions().Windows().Forensic()->Form(),
                                       kForensicSaveButton));
    EXPECT_TRUE(WaitUntil([&] { return !CaptureHelperRuns(capture); }, 10000));
  });
  chmod(temp.path().c_str(), 0700);
  ASSERT_FALSE(live.messages.shown.empty());
  EXPECT_THAT(live.messages.shown.back().text, testing::StartsWith("Error 12: "));
  EXPECT_THAT(live.messages.shown.back().text, testing::EndsWith(std::strerror(EACCES)));
  EXPECT_EQ(ReadWholeFile(capture), "earlier capture\r\n");
  EXPECT_EQ(ReadWholeFile(log), "1   12 ms   10.0.0.1\r\n");
}

// Remote addresses no capture helper writes, reaching the echo test, the
// name service and the route trace through a selected row. Run inside a
// host of its own with no route anywhere, so no lookup leaves this machine.
TEST_F(BadInput, LongAndNonAsciiHostTextsAreUnreachableAndTraceOneRow) {
  std::string why;
  if (!Netns::Available(&why)) GTEST_SKIP() << why;
  Netns net;
  net.AddHost("alone");
  net.SetHosts("alone", "127.0.0.1 localhost\n");
  ASSERT_TRUE(net.ok()) << net.error();
  const std::string hosts[] = {
      std::string(70, 'a') + ".test", std::string(300, 'b'),
      "caf\xc3\xa9.\xe4\xbe\x8b\xe3\x81\x88.test",
      "10.0.0.\xd9\xa3",  // an Arabic-Indic digit three
  };
  std::string capture;
  for (const std::string& host : hosts) capture += CaptureRow(host + ":443", kClientId) + "\r\n";

  const bool ran = RunApplicationIn(net, "alone", [&] {
    LiveApplication& live = StartWithCapture(capture);
    ui::Form1& form = live.Main();
    Click(FindControl<QPushButton>(form, kWatchButton));
    Click(FindControl<QPushButton>(form,
                                   kWatchButton));  // paused: the rows stay while the user works
    ASSERT_EQ(Listed(form).size(), std::size(hosts));
    Click(FindControl<QPushButton>(form, kWidthButton));
    for (int row = 0; row < static_cast<int>(std::size(hosts)); ++row) {
      SCOPED_TRACE(row);
      ClickRow(FindControl<QListWidget>(form, kProgramList), row);
      EXPECT_EQ(live.App().Values().SelectedRemoteAddress.toStdString(), hosts[row]);
      Click(FindControl<QPushButton>(form, kTargetButton));
      EXPECT_TRUE(WaitUntil(
          [&] {
            return FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text() ==
                   "Remote computer unreachable";
          },
          10000));
      EXPECT_FALSE(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->font().bold());
      EXPECT_EQ(form.windowTitle(), "KV 3.3.1");
      EXPECT_TRUE(live.App().Values().RemoteHostName.isEmpty());

      Click(FindControl<QPushButton>(form, kTraceButton));  // "trace", "start", "save  Log", "Quit"
      actions::ForensicWindow* forensic = live.App().Actions().Windows().Forensic();
      ASSERT_NE(forensic, nullptr);
      ui::Form10& window = forensic->Form();
      EXPECT_EQ(ui::FindControl<QLineEdit>(window, kTargetAddress)->text().toStdString(),
                hosts[row]);
      Click(ui::FindControl<QPushButton>(window, kForensicStartButton));
      EXPECT_TRUE(
          WaitUntil([&] { return window.windowTitle() == "Kelvaro - FORENSIC - Ready"; }, 15000));
      const auto rows = Rows(ui::FindControl<QListWidget>(window, kTraceList));
      ASSERT_EQ(rows.size(), 1u) << ::testing::PrintToString(rows);
      EXPECT_TRUE(std::regex_match(rows[0], std::regex("1   [A-Za-z!]+ *"))) << rows[0];
      Click(ui::FindControl<QPushButton>(window, kForensicSaveButton));
      EXPECT_EQ(ReadWholeFile(temp_.File("Morlatrace.log")), rows[0] + "\r\n");
      Click(ui::FindControl<QPushButton>(window, kForensicQuitButton));
    }
  });
  EXPECT_TRUE(ran) << net.error();
}

// A program whose name is not ASCII, holding a connection: listed as named,
// looked up on the web as one encoded query value, and killed from its row.
void ListLookUpAndKill(const std::string& name) {
  SCOPED_TRACE(name);
  TempDir programs("kv foreign names");
  const std::string program = programs.File(name);
  fs::copy_file(fs::canonical("/bin/sleep"), program);
  ChildProcess child(program);
  ASSERT_TRUE(child.Running());

  TempDir temp("kv foreign temp");
  const ScopedEnvironment variable("TEMP", temp.path().c_str());
  CaptureLeftAlone leftAlone;
  LiveApplication live(LiveOptions{.captures = &leftAlone});
  ui::Form1& form = live.Main();
  live.App().Start();
  WriteFile(temp.File("list.txt"),
            CaptureRow("203.0.113.5:443", static_cast<uint32_t>(child.Id())) + "\r\n");
  Click(FindControl<QPushButton>(form, kWatchButton));
  Click(FindControl<QPushButton>(form, kWatchButton));
  ASSERT_EQ(FindControl<QListWidget>(form, kProgramList)->count(), 1);
  // UTF-8 shows as it is; other bytes as their values, never replaced.
  const QString shown = QString::fromStdString(core::EscapeForDisplay(name));
  EXPECT_EQ(FindControl<QListWidget>(form, kProgramList)->item(0)->text(), shown);
  EXPECT_EQ(FindControl<QListWidget>(form, kPathList)->item(0)->text(),
            QString::fromStdString(core::EscapeForDisplay(program)));

  ClickRow(FindControl<QListWidget>(form, kProgramList), 0);
  Click(FindControl<QPushButton>(form, kNarrowProcessInfoButton));
  ASSERT_EQ(live.urls.opened.size(), 1u);
  const std::string query = QUrl::toPercentEncoding(shown).toStdString();
  EXPECT_EQ(live.urls.opened[0], "http://www.file.net/fr/search/?q=" + query);
  EXPECT_TRUE(std::regex_match(live.urls.opened[0],
                               std::regex("http://[a-z.]+/fr/search/\\?q=[A-Za-z0-9%._~-]+")))
      << live.urls.opened[0];

  Click(FindControl<QPushButton>(form, kNarrowKillButton));
  ASSERT_FALSE(live.messages.shown.empty());
  EXPECT_EQ(live.messages.shown.back().text,
            "Connection aborted, Click the \"ON\" button to refresh");
  EXPECT_TRUE(WaitUntil([&] { return !child.Running(); }, 5000)) << "the program still runs";
}

TEST(ForeignName, ProgramsNamedInUtf8AreListedLookedUpAndKilled) {
  for (const char* name : {"na\xc3\xafve \xe2\x9c\x93.exe", "\xe6\x9c\xa8\xe9\xa9\xac"}) {
    ListLookUpAndKill(name);
  }
}

// A file name is bytes, and one that is not UTF-8 is listed with its bytes
// written out ("\\xff"); whoever names the program chooses such a name at
// will, and "kill" must still end it.
TEST(ForeignName, AProgramNamedInBytesThatAreNotUtf8IsKilledToo) {
  ListLookUpAndKill("bad\xff\xfe.exe");
}

}  // namespace
}  // namespace kv::test
