#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "MonitorFixture.h"
#include "support/Controls.h"
#include "ui/FindControl.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

using core::Verdict;
using Listing = std::vector<std::vector<std::string>>;

const std::string kHeading[] = {
    "", "Active Connections", "",
    "  Proto  Local Address          Foreign Address        State           PID"};

class Verification : public MonitorTest {
 protected:
  Verification() {
    processes.Add(1, "systemd", "/usr/lib/systemd/systemd");
    processes.Add(77, "vantrel", "/opt/kv/vantrel");
    processes.Add(4312, "firefox", "/usr/lib/firefox/firefox");
    processes.Add(523411, "ssh", "/usr/bin/ssh");
    processes.Add(4444, "PUTTY.EXE", "/home/u/PUTTY.EXE");
  }

  // The heading, a listening socket, a loopback pair and UDP: nothing to count.
  std::vector<std::string> Quiet() const {
    return {kHeading[0],
            kHeading[1],
            kHeading[2],
            kHeading[3],
            CaptureLine("TCP", "0.0.0.0:22", "0.0.0.0:0", "LISTENING", "1"),
            CaptureLine("TCP", "127.0.0.1:631", "127.0.0.1:40000", "ESTABLISHED", "4312"),
            CaptureLine("TCP", "[::1]:40000", "[::1]:631", "ESTABLISHED", "4312"),
            CaptureLine("UDP", "0.0.0.0:68", "*:*", "", "1")};
  }
  std::vector<std::string> With(std::vector<std::string> extra) const {
    auto lines = Quiet();
    lines.insert(lines.end(), extra.begin(), extra.end());
    return lines;
  }

  std::string Log() const {
    return FindControl<QPlainTextEdit>(form, kRunningLog)->toPlainText().toStdString();
  }
};

TEST_F(Verification, EmptyCaptureAddsALineBreakAndChangesNoColour) {
  WriteCapture({});
  state.AlertPeak = 7;
  const auto before = VerdictColours(form);
  monitor.VerifyConnections();
  EXPECT_EQ(Log(), "\n");
  EXPECT_EQ(VerdictColours(form), before);
  EXPECT_EQ(FindControl<QLabel>(form, kAlertPeak)->text(), "7");
  EXPECT_EQ(FindControl<QLineEdit>(form, kFileNumber)->text(), "1");
  EXPECT_EQ(state.AlertCount, 0);
  EXPECT_EQ(processes.reads, 0);
}

TEST_F(Verification, OwnConnectionsAreCountedButNotListed) {
  WriteCapture(With({Established("198.51.100.1:443", 77), Established("198.51.100.2:443", 77)}));
  monitor.VerifyConnections();
  EXPECT_EQ(state.AlertCount, 2);
  EXPECT_EQ(state.AlertPeak, 2);
  EXPECT_EQ(FindControl<QLabel>(form, kAlertPeak)->text(), "2");
  EXPECT_TRUE(state.OwnProcessMatched);
  EXPECT_EQ(Listed(), Listing{});
  EXPECT_EQ(VerdictColours(form), ExpectedColours(Verdict::Green));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Verification, OrdinaryProgramIsListedYellowByTheHelpersIdentities) {
  FindControl<QLabel>(form, kVerdictBlock)->setText("stale");
  state.SelectedProcessId = "4312";
  WriteCapture(With({Established("203.0.113.5:443", 4312), Established("[2001:db8::7]:22", 523411),
                     CaptureLine("TCP", "10.0.0.2:50000", "203.0.113.5:80", "TIME_WAIT", "0")}));
  monitor.VerifyConnections();
  EXPECT_EQ(Listed(), (Listing{{"firefox", "4312", "203.0.113.5:443", "/usr/lib/firefox/firefox"},
                               {"ssh", "523411", "[2001:db8::7]:22", "/usr/bin/ssh"}}));
  EXPECT_EQ(state.AlertCount, 2);
  // Who holds each connection came with the capture: the window's own view of
  // the process table, which hides other users' programs, is not asked.
  EXPECT_EQ(processes.reads, 0);
  EXPECT_EQ(VerdictColours(form), ExpectedColours(Verdict::Yellow));
  EXPECT_EQ(FindControl<QLabel>(form, kVerdictBlock)->text(), "");
  EXPECT_EQ(state.SelectedProcessId, "");
  // Every line read is logged, the ignored ones too.
  EXPECT_EQ(FindControl<QPlainTextEdit>(form, kRunningLog)->toPlainText().count('\n'),
            static_cast<int>(Quiet().size()) + 3);
}

TEST_F(Verification, SuspiciousProgramStopsThePassAndTheWatch) {
  FindControl<QPushButton>(form, kWatchButton)->setText("II");
  FindControl<QTimer>(form, kWatchTimer)->start();
  WriteCapture(With({Established("203.0.113.5:443", 4312), Established("198.51.100.9:22", 4444),
                     Established("203.0.113.77:443", 523411)}));
  monitor.VerifyConnections();

  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text,
            "WARNING!!! your computer is hacked with the software PUTTY.EXE located on your hard "
            "drive /home/u/PUTTY.EXE by the remote computer IP address: 198.51.100.9:22");
  EXPECT_EQ(messages.shown[0].title, "vantrel");
  EXPECT_EQ(messages.shown[0].icon, platform::MessageIcon::Critical);
  EXPECT_EQ(VerdictColours(form), ExpectedColours(Verdict::Red));
  EXPECT_FALSE(FindControl<QTimer>(form, kWatchTimer)->isActive());
  EXPECT_EQ(FindControl<QPushButton>(form, kWatchButton)->text(), "ON");
  EXPECT_EQ(state.AlertCount, 2);
  EXPECT_EQ(FindControl<QLabel>(form, kAlertPeak)->text(), "2");
  // The suspicious connection is listed; the line after it is neither read
  // nor logged, and neither is the suspicious line itself.
  EXPECT_EQ(Listed(), (Listing{{"firefox", "4312", "203.0.113.5:443", "/usr/lib/firefox/firefox"},
                               {"PUTTY.EXE", "4444", "198.51.100.9:22", "/home/u/PUTTY.EXE"}}));
  EXPECT_NE(Log().find("203.0.113.5:443"), std::string::npos);
  EXPECT_EQ(Log().find("198.51.100.9"), std::string::npos);
  EXPECT_EQ(Log().find("203.0.113.77"), std::string::npos);
}

TEST_F(Verification, PausedKeepsTheColoursButDoesEverythingElse) {
  state.WatchPaused = true;
  FindControl<QLabel>(form, kVerdictBlock)->setText("stale");
  const auto before = VerdictColours(form);
  WriteCapture(With({Established("203.0.113.5:443", 4312)}));
  monitor.VerifyConnections();
  EXPECT_EQ(VerdictColours(form), before);
  EXPECT_EQ(FindControl<QLabel>(form, kVerdictBlock)->text(), "");
  EXPECT_EQ(Listed().size(), 1u);

  WriteCapture(With({Established("198.51.100.9:22", 4444)}));
  monitor.VerifyConnections();
  EXPECT_EQ(VerdictColours(form), before);
  EXPECT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(Listed().size(), 2u);
  EXPECT_EQ(FindControl<QLabel>(form, kAlertPeak)->text(), "1");
}

TEST_F(Verification, RepeatedPassesAddRowsAgainAndCannotTurnGreen) {
  WriteCapture(With({Established("203.0.113.5:443", 4312)}));
  monitor.VerifyConnections();
  monitor.VerifyConnections();
  EXPECT_EQ(Listed().size(), 2u);
  EXPECT_EQ(Listed()[0], Listed()[1]);
  // Now only our own connection: green while the lists were empty, but
  // they still hold the earlier rows.
  WriteCapture(With({Established("198.51.100.1:443", 77)}));
  monitor.VerifyConnections();
  EXPECT_EQ(VerdictColours(form), ExpectedColours(Verdict::Yellow));
  EXPECT_EQ(state.AlertPeak, 1);
}

TEST_F(Verification, ConnectionsOfEndedOrNamelessProcessesStayAligned) {
  // The table's last process is suspicious but holds no connection: it must
  // not be taken for the owner of a connection whose process is gone.
  processes.Add(600, std::nullopt, std::nullopt);
  processes.Add(700, "worker", std::nullopt);
  processes.Add(999, "putty.exe", "/tmp/putty.exe");
  WriteCapture(With({Established("203.0.113.5:443", 4312), Established("203.0.113.6:443", 500),
                     Established("203.0.113.7:443", 600), Established("203.0.113.8:443", 700)}));
  monitor.VerifyConnections();
  EXPECT_EQ(Listed(), (Listing{{"firefox", "4312", "203.0.113.5:443", "/usr/lib/firefox/firefox"},
                               {"(process ended)", "500", "203.0.113.6:443", ""},
                               {"", "600", "203.0.113.7:443", ""},
                               {"worker", "700", "203.0.113.8:443", ""}}));
  EXPECT_EQ(state.AlertCount, 4);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(VerdictColours(form), ExpectedColours(Verdict::Yellow));
}

TEST_F(Verification, AConnectionNoProcessHoldsIsSaidOnTheMessageLineWhileItLasts) {
  const std::string parked = Established("203.0.113.5:443", 0);
  captures.edit = [&](core::CaptureReport& report) {
    for (auto& line : report.lines) {
      if (line.text == parked) line.holder = core::Holder::None;
    }
  };
  WriteCapture(With({parked, Established("203.0.113.6:443", 0)}));
  monitor.VerifyConnections();
  EXPECT_EQ(Listed(), (Listing{{"(held by no process)", "0", "203.0.113.5:443", ""},
                               {"(owner not visible)", "0", "203.0.113.6:443", ""}}));
  EXPECT_EQ(VerdictColours(form), ExpectedColours(Verdict::Yellow));
  auto* messageLine = FindControl<QLabel>(form, kMessageLine);
  EXPECT_EQ(messageLine->text(),
            "1 connection(s) held by no process: a program may be hiding them");

  FindControl<QListWidget>(form, kRemoteList)->clear();
  WriteCapture(Quiet());
  monitor.VerifyConnections();
  EXPECT_EQ(messageLine->text(), QString::fromUtf8(ui::kInstructionText));
}

TEST_F(Verification, AProgramInAnotherNetworkNamespaceSaysWhichOne) {
  captures.edit = [](core::CaptureReport& report) {
    for (auto& line : report.lines) {
      if (line.socket) line.space = "netns box";
    }
  };
  WriteCapture(With({Established("203.0.113.5:443", 4312), Established("198.51.100.9:22", 4444)}));
  monitor.VerifyConnections();
  EXPECT_EQ(Listed(),
            (Listing{{"firefox", "4312", "203.0.113.5:443", "/usr/lib/firefox/firefox (netns box)"},
                     {"PUTTY.EXE", "4444", "198.51.100.9:22", "/home/u/PUTTY.EXE (netns box)"}}));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text,
            "WARNING!!! your computer is hacked with the software PUTTY.EXE located on your "
            "hard drive /home/u/PUTTY.EXE (netns box) by the remote computer IP address: "
            "198.51.100.9:22");
}

TEST_F(Verification, ALargeCaptureIsReadOffTheWindowsThreadWhileTheWindowGoesOn) {
  // The helper's output, read by the pass: 200,000 rows take a while.
  captures.asOutput = true;
  std::string capture;
  const std::string line = Established("198.51.100.1:443", 77) + "\r\n";
  for (int i = 0; i < 200000; ++i) capture += line;
  WriteRaw(capture + Established("203.0.113.5:443", 4312) + "\r\n");
  captures.Prepare(state.CapturePath.toStdString());
  int handled = 0;
  QTimer meanwhile;
  QObject::connect(&meanwhile, &QTimer::timeout, [&] { ++handled; });
  meanwhile.start(1);
  monitor.VerifyConnections();
  meanwhile.stop();
  EXPECT_GT(handled, 0) << "the window handled no event while the pass ran";
  EXPECT_EQ(Listed(),
            (Listing{{"firefox", "4312", "203.0.113.5:443", "/usr/lib/firefox/firefox"}}));
  EXPECT_EQ(state.AlertCount, 32767);
}

TEST_F(Verification, AHelpersOutputThatIsNoReportIsNoData) {
  captures.asOutput = true;
  captures.edit = [](core::CaptureReport& report) { report.digest = "not a digest"; };
  WriteCapture(With({Established("203.0.113.5:443", 4312)}));
  monitor.VerifyConnections();
  EXPECT_TRUE(monitor.ShowsNoData());
  EXPECT_NE(form.NoDataText().toStdString().find("malformed digest"), std::string::npos)
      << form.NoDataText().toStdString();
  EXPECT_EQ(Listed(), Listing{});
  EXPECT_EQ(VerdictColours(form), ExpectedColours(Verdict::Neutral));
}

TEST_F(Verification, AlertCountStopsAt32767) {
  std::string capture;
  const std::string line = Established("198.51.100.1:443", 77) + "\r\n";
  for (int i = 0; i < 33000; ++i) capture += line;
  WriteRaw(capture);
  monitor.VerifyConnections();
  EXPECT_EQ(state.AlertCount, 32767);
  EXPECT_EQ(FindControl<QLabel>(form, kAlertPeak)->text(), "32767");
}

TEST_F(Verification, RunningLogIsBoundedAndKeepsTheNewestLines) {
  // Each pass adds about 160 KiB: some passes only add to the log, others
  // push its oldest lines out.
  const int kLines = 2000;
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) {
    lines.push_back(CaptureLine("TCP", "10.0.0.2:" + std::to_string(i), "0.0.0.0:0", "LISTENING",
                                std::to_string(i)));
  }
  WriteCapture(lines);
  for (int pass = 0; pass < 4; ++pass) {
    monitor.VerifyConnections();
    const QStringList shown =
        FindControl<QPlainTextEdit>(form, kRunningLog)->toPlainText().split('\n');
    const qsizetype size = FindControl<QPlainTextEdit>(form, kRunningLog)->toPlainText().size() +
                           shown.size() - 1;  // with CR LF
    ASSERT_LE(size, 256 * 1024) << "pass " << pass;
    // An empty first line, then whole lines in the order read, the newest last.
    ASSERT_GT(shown.size(), 1);
    EXPECT_EQ(shown.front(), "");
    EXPECT_EQ(shown.back().toStdString(), lines.back());
    int previous = -1;
    for (qsizetype i = 1; i < shown.size(); ++i) {
      const int number = shown[i].split(' ', Qt::SkipEmptyParts).last().toInt();
      ASSERT_EQ(shown[i].toStdString(), lines[number]) << "pass " << pass << " line " << i;
      if (previous >= 0) {
        ASSERT_EQ(number, (previous + 1) % kLines) << "pass " << pass;
      }
      previous = number;
    }
    EXPECT_GT(size, 128 * 1024 - 100);
  }
}

}  // namespace
}  // namespace kv::test
