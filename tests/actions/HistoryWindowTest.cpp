// The history window opened by Ctrl+H on the main window, over a real journal
// in the test's own XDG_DATA_HOME: the lines of the period, the filter as
// the user types, pages, the marks, both exports read back by Python, and a
// journal that cannot be opened.

#include <sys/stat.h>

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTreeWidget>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <utility>

#include "MainWindowFixture.h"
#include "actions/HistoryBrowser.h"
#include "actions/WindowCommands.h"
#include "core/UtcTime.h"
#include "journal/Journal.h"
#include "platform/UserDirectories.h"
#include "support/EventLoop.h"
#include "support/NoNewThreads.h"
#include "support/ScopedVariable.h"
#include "support/StatusAssertions.h"
#include "support/TempDir.h"
#include "support/TestUser.h"
#include "support/XServer.h"

using kv::ui::FindControl;
using namespace kv::test::controls;

namespace kv::actions {
namespace {

// Read once when the test program loads, so every record and expected period in all tests is an
// offset from this one instant; the period checks allow a few seconds between it and the window's
// own clock.
const int64_t kNow = static_cast<int64_t>(std::time(nullptr));
constexpr int64_t kHour = 60 * 60;

// The pid and the local port both come from localPort, so distinct ports give distinct processes:
// port 40002 gives pid 41002. The remote port is always 443, which is why the remote column reads
// "address:443".
core::JournalRecord Connection(const std::string& program, const std::string& remote,
                               uint16_t localPort, bool suspicious = false) {
  core::JournalRecord r;
  r.program = program;
  r.path = "/usr/bin/" + program;
  r.pid = 1000 + localPort;
  r.user = "alice";
  r.remoteAddress = remote;
  r.remotePort = 443;
  r.localPort = localPort;
  r.suspicious = suspicious;
  return r;
}

class HistoryWindowTest : public test::MainWindowFixture {
 protected:
  // Where the program keeps the user's journal (the test's XDG_DATA_HOME).
  static std::string JournalPath() {
    // JournalDirectory resolves under the XDG_DATA_HOME that dataHome_ points at the temporary
    // folder; a failure is only an EXPECT, so a path is still returned.
    std::string dir;
    EXPECT_TRUE(test::Succeeded(platform::JournalDirectory(&dir)));
    return dir + "/" + journal::kJournalFileName;
  }
  // The journal the checks would have kept.
  journal::Journal& Journal() {
    // Opened lazily with default options on first use and kept open for the rest of the test; the
    // history window reads the same file on its own.
    if (!journal_.IsOpen()) {
      EXPECT_TRUE(test::Succeeded(journal_.Open(JournalPath(), {})));
    }
    return journal_;
  }
  // One check at `at` that saw records, and the check a second later that saw
  // none of them: rows that ended.
  void SeenAt(int64_t at, const std::vector<core::JournalRecord>& records) {
    // Both checks go through Journal(), so the first call also opens it; an ASSERT failing here
    // leaves only this helper, not the calling test.
    ASSERT_TRUE(test::Succeeded(Journal().RecordCheck(at, records)));
    ASSERT_TRUE(test::Succeeded(Journal().RecordCheck(at + 1, {})));
  }

  // Ctrl+H pressed on the main window, then the first answer.
  HistoryBrowser& Open() {
    // The main window is shown and activated only while no history window exists, because Ctrl+H
    // must reach an active main window; after the history window is quit this runs again.
    if (windows_.History() == nullptr) {
      form.show();
      form.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // The returned reference is whatever windows_ holds after the key, so a second call reuses an
    // existing history window and waits for its next answer.
    QTest::keyClick(&form, Qt::Key_H, Qt::ControlModifier);
    HistoryBrowser* history = windows_.History();
    EXPECT_NE(history, nullptr);
    EXPECT_TRUE(history->Window().isVisible());
    WaitForAnswer(*history);
    return *history;
  }
  static void WaitForAnswer(HistoryBrowser& history) {
    // The spy connects after the request was made, so this catches the answer only if Answered is
    // emitted once control returns to the event loop, within ten seconds.
    QSignalSpy answered(&history, &HistoryBrowser::Answered);
    EXPECT_TRUE(answered.wait(10000));
  }
  // The user types text into the filter box, a key at a time.
  static void TypeFilter(HistoryBrowser& history, const QString& text) {
    QLineEdit* box = FindControl<QLineEdit>(history.Window(), kHistoryFilter);
    // Select-all then Backspace clears the earlier text the way a user would, so each case starts
    // from an empty box; keyClicks then types one character at a time.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
  }
  // The list once the answer to the last key is in.
  static std::vector<std::string> ShownAfterTyping(HistoryBrowser& history, const QString& text) {
    TypeFilter(history, text);
    // Relies on the status holding "line" only once an answer is shown, as in "3 lines"; otherwise
    // the list could be read before the last key's answer.
    EXPECT_TRUE(test::RunEventsUntil([&] {
      return FindControl<QLabel>(history.Window(), kHistoryStatus)->text().contains("line");
    }));
    return Programs(history);
  }
  static int64_t Time(HistoryBrowser& history, const char* name) {
    return FindControl<QDateTimeEdit>(history.Window(), name)->dateTime().toSecsSinceEpoch();
  }
  static QTreeWidget* List(HistoryBrowser& history) {
    return FindControl<QTreeWidget>(history.Window(), kHistoryList);
  }
  static std::vector<std::string> Programs(HistoryBrowser& history) {
    std::vector<std::string> programs;
    for (int i = 0; i < List(history)->topLevelItemCount(); ++i) {
      programs.push_back(List(history)->topLevelItem(i)->text(0).toStdString());
    }
    return programs;
  }
  static bool Export(HistoryBrowser& history, const std::string& path, HistoryFormat format) {
    // The spy is made before Export so the signal cannot be missed; the first argument of the
    // first emission is the success flag, and no emission within ten seconds counts as failure.
    QSignalSpy exported(&history, &HistoryBrowser::Exported);
    history.Export(path, format);
    EXPECT_TRUE(exported.wait(10000));
    return !exported.isEmpty() && exported.front().front().toBool();
  }
  std::string Python(const std::string& script, const std::string& file) {
    int status = -1;
    // Script and file are each shell-quoted, and stderr is merged into the output so a Python
    // error shows in the failed expectation.
    const std::string out = test::RunCommand(
        "python3 -c " + test::ShellQuote(script) + " " + test::ShellQuote(file) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }

  // Members start in declaration order: the folder exists before XDG_DATA_HOME names it, and both
  // before the journal and the window commands use them.
  test::TempDir temp_{"kv history"};
  test::ScopedVariable dataHome_{"XDG_DATA_HOME", temp_.path().c_str()};
  journal::Journal journal_;
  // Counts calls of the quit callback given to WindowCommands; the journal test expects none.
  int quits_ = 0;
  WindowCommands windows_{form, state, values, pinger, messages, [this] { ++quits_; }};
};

TEST_F(HistoryWindowTest, ListsEachProgramAndRemoteOfThePeriodWithItsMarks) {
  // ssh talked to its server two days ago: not new. The others are.
  SeenAt(kNow - 48 * kHour, {Connection("ssh", "198.51.100.1", 40000)});
  // Three hours ago both programs were seen again; curl twice, on two local ports, to one remote.
  SeenAt(kNow - 3 * kHour,
         {Connection("ssh", "198.51.100.1", 40001), Connection("curl", "203.0.113.7", 40002),
          Connection("curl", "203.0.113.7", 40003)});
  // A minute ago, the only suspicious record; it becomes the first, red line.
  SeenAt(kNow - 60, {Connection("putty.exe", "203.0.113.66", 40004, true)});

  HistoryBrowser& history = Open();
  EXPECT_EQ(history.Window().windowTitle(), "Kelvaro - History");
  EXPECT_FALSE(FindControl<QLabel>(history.Window(), kHistoryProblem)->isVisible());
  QTreeWidget* list = List(history);
  // Three lines: curl's two ports collapse into one line with a count of 2, and ssh's two
  // sightings into one, whose earlier one lies outside the default last day and so drops its "new"
  // mark.
  ASSERT_EQ(list->topLevelItemCount(), 3);
  // Newest last seen first.
  const struct {
    const char* program;
    const char* remote;
    const char* connections;
    const char* mark;
    bool red;
  } lines[] = {
      {"putty.exe", "203.0.113.66:443", "1", "new", true},
      {"curl", "203.0.113.7:443", "2", "new", false},
      {"ssh", "198.51.100.1:443", "1", "", false},
  };
  for (int i = 0; i < 3; ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    EXPECT_EQ(item->text(0).toStdString(), lines[i].program);
    EXPECT_EQ(item->text(1).toStdString(), lines[i].remote);
    EXPECT_EQ(item->text(2).toStdString(), lines[i].connections);
    EXPECT_EQ(item->text(5).toStdString(), lines[i].mark) << lines[i].program;
    // Only the suspicious line is drawn in pure red in the program column.
    EXPECT_EQ(item->foreground(0).color() == QColor(255, 0, 0), lines[i].red) << lines[i].program;
  }
  // The times as stored, in UTC.
  const std::string seen = core::UtcText(kNow - 60);
  // Column 3 takes the first 10 characters and the 8 after position 11 of the stored UTC text,
  // putting a space in place of the separator and dropping anything after the seconds.
  EXPECT_EQ(list->topLevelItem(0)->text(3).toStdString(),
            seen.substr(0, 10) + " " + seen.substr(11, 8));
  EXPECT_EQ(FindControl<QLabel>(history.Window(), kHistoryStatus)->text(), "3 lines");
}

TEST_F(HistoryWindowTest, OpensOnThePeriodSinceWatchWasSwitchedOnElseTheLastDay) {
  SeenAt(kNow - 20 * kHour, {Connection("rsync", "192.0.2.20", 40010)});
  SeenAt(kNow - 60, {Connection("curl", "192.0.2.30", 40011)});
  HistoryBrowser& history = Open();
  EXPECT_EQ(Programs(history), (std::vector<std::string>{"curl", "rsync"}));
  // The default period is the last 24 hours, which is why rsync at 20 hours back is listed.
  EXPECT_NEAR(Time(history, kHistoryFrom), kNow - 24 * kHour, 5);
  EXPECT_NEAR(Time(history, kHistoryTo), kNow, 5);

  // Changed after the window is open; firing the main window's shortcut directly makes the same
  // window ask again with the new period.
  state.WatchOnSince = kNow - kHour;  // "ON" an hour ago
  FindControl<QShortcut>(form, kHistoryShortcut)->activated();
  WaitForAnswer(history);
  EXPECT_EQ(Programs(history), std::vector<std::string>{"curl"});
  // Exact, since the start comes straight from WatchOnSince; the curl minute-old line alone
  // remains.
  EXPECT_EQ(Time(history, kHistoryFrom), kNow - kHour);
}

TEST_F(HistoryWindowTest, TheUserChoosesThePeriodBetweenTwoTimes) {
  SeenAt(kNow - 30 * kHour, {Connection("scp", "192.0.2.10", 40012)});
  SeenAt(kNow - 20 * kHour, {Connection("rsync", "192.0.2.20", 40013)});
  SeenAt(kNow - 60, {Connection("curl", "192.0.2.30", 40014)});
  HistoryBrowser& history = Open();
  const struct {
    int64_t from;
    int64_t to;
    std::vector<std::string> shown;
  } cases[] = {
      {kNow - 48 * kHour, kNow, {"curl", "rsync", "scp"}},
      {kNow - 48 * kHour, kNow - 25 * kHour, {"scp"}},
      {kNow - 21 * kHour, kNow - 10 * kHour, {"rsync"}},
  };
  // Case two's window, 48 to 25 hours back, holds only scp at 30 hours; case three's, 21 to 10
  // hours back, holds only rsync at 20 hours.
  for (const auto& c : cases) {
    // The user sets both times, as typed into the boxes.
    for (const auto& [name, time] :
         {std::pair{kHistoryFrom, c.from}, std::pair{kHistoryTo, c.to}}) {
      // Each box change may start its own query, so the wait below accepts intermediate answers
      // until the list matches the case.
      FindControl<QDateTimeEdit>(history.Window(), name)
          ->setDateTime(QDateTime::fromSecsSinceEpoch(time, Qt::UTC));
    }
    EXPECT_TRUE(test::RunEventsUntil([&] { return Programs(history) == c.shown; }))
        << c.shown.front();
    // And the "new" mark is about the period chosen: scp was never seen before its own.
    EXPECT_EQ(List(history)->topLevelItem(0)->text(5), "new");
  }
}

TEST_F(HistoryWindowTest, TheFilterNarrowsTheListAsTheUserTypes) {
  SeenAt(kNow - 60,
         {Connection("ssh", "198.51.100.1", 40020), Connection("curl", "203.0.113.7", 40021),
          Connection("putty.exe", "203.0.113.66", 40022, true)});
  HistoryBrowser& history = Open();
  using Programs = std::vector<std::string>;
  const struct {
    const char* typed;
    Programs shown;
  } cases[] = {
      {"PUTTY", {"putty.exe"}},               // the program, letter case ignored
      {"/usr/bin/cu", {"curl"}},              // the path
      {"203.0.113.", {"curl", "putty.exe"}},  // the remote address
      {"nothing like it", {}},
      {"", {"curl", "putty.exe", "ssh"}},
  };
  for (const auto& c : cases) {
    // Each case replaces the whole filter, so cases do not build on one another.
    EXPECT_EQ(ShownAfterTyping(history, c.typed), c.shown) << c.typed;
  }
}

TEST_F(HistoryWindowTest, ALongAnswerComesAPageAtATime) {
  std::vector<core::JournalRecord> many;
  for (int i = 0; i < 230; ++i) {
    many.push_back(
        Connection("prog" + std::to_string(i), "192.0.2.1", static_cast<uint16_t>(41000 + i)));
  }
  SeenAt(kNow - 60, many);
  HistoryBrowser& history = Open();
  QPushButton* more = FindControl<QPushButton>(history.Window(), kHistoryMoreButton);
  // Pages of 100: 100 lines after opening, 200 after the first click, and the remaining 30 after
  // the second make 230.
  for (const int shown : {100, 200}) {
    EXPECT_EQ(List(history)->topLevelItemCount(), shown);
    ASSERT_TRUE(more->isEnabled());
    more->click();
    WaitForAnswer(history);
  }
  EXPECT_EQ(List(history)->topLevelItemCount(), 230);
  EXPECT_FALSE(more->isEnabled());
  std::set<std::string> distinct;
  for (const std::string& program : Programs(history)) distinct.insert(program);
  // A set of 230 names means no line was repeated across page boundaries.
  EXPECT_EQ(distinct.size(), 230u) << "no line twice";
}

TEST_F(HistoryWindowTest, BothExportsReadBackWithTheFilterApplied) {
  // The first program name begins with "=", which spreadsheets read as a formula; the two exports
  // are expected to treat it differently.
  SeenAt(kNow - 60, {Connection("=cmd|' /C calc'!A0", "203.0.113.9", 40030),
                     Connection("putty.exe", "203.0.113.66", 40031, true),
                     Connection("ssh", "198.51.100.1", 40032)});
  HistoryBrowser& history = Open();
  // The list is ignored; the call only waits until the filter has excluded ssh, whose remote lacks
  // "203.0.113".
  ShownAfterTyping(history, "203.0.113");

  const std::string csv = temp_.File("history.csv");
  ASSERT_TRUE(Export(history, csv, HistoryFormat::Csv));
  // Sorted so the check does not depend on export order; CSV carries suspicious as 0 or 1, JSON as
  // a boolean.
  EXPECT_EQ(Python("import csv, sys\n"
                   "rows = list(csv.DictReader(open(sys.argv[1], newline='')))\n"
                   "print(sorted((r['program'], r['remote_address'], r['suspicious']) for r in "
                   "rows))",
                   csv),
            "[(\"'=cmd|' /C calc'!A0\", '203.0.113.9', '0'), ('putty.exe', '203.0.113.66', "
            "'1')]\n")
      << "the formula kept from running";

  const std::string jsonLines = temp_.File("history.jsonl");
  ASSERT_TRUE(Export(history, jsonLines, HistoryFormat::JsonLines));
  EXPECT_EQ(Python("import json, sys\n"
                   "rows = [json.loads(line) for line in open(sys.argv[1])]\n"
                   "print(sorted((r['program'], r['remote_port'], r['suspicious']) for r in rows))",
                   jsonLines),
            "[(\"=cmd|' /C calc'!A0\", 443, False), ('putty.exe', 443, True)]\n")
      << "the program as it was: JSON needs no guard against formulas";
  // Successful exports show no message box.
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(HistoryWindowTest, AnExportThatFailsSaysSoInABox) {
  SeenAt(kNow - 60, {Connection("ssh", "198.51.100.1", 40040)});
  HistoryBrowser& history = Open();
  const std::string folder = temp_.File("a folder");
  std::filesystem::create_directory(folder);
  // One path lies in a folder that does not exist, the other is an existing folder; both must
  // fail.
  const std::string paths[] = {temp_.File("missing/history.csv"), folder};
  for (const std::string& path : paths) {
    EXPECT_FALSE(Export(history, path, HistoryFormat::Csv)) << path;
  }
  ASSERT_EQ(messages.shown.size(), 2u);
  for (const test::ShownMessage& shown : messages.shown) {
    EXPECT_EQ(shown.text.rfind(std::string(kHistoryExportFailed) + ": ", 0), 0u) << shown.text;
    EXPECT_EQ(shown.icon, platform::MessageIcon::Critical);
    EXPECT_EQ(shown.owner, static_cast<const void*>(&history.Window()));
  }
  // The failed export neither removed nor replaced the folder.
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(HistoryWindowTest, AJournalThatCannotBeOpenedIsSaidNotShownEmpty) {
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"not made yet", [] {}},
      {"a link in its place",
       [this] {
         journal::Journal elsewhere;
         // A real journal is made at the link's target, so the refusal is about the link itself,
         // not a missing or broken file.
         ASSERT_TRUE(test::Succeeded(elsewhere.Open(temp_.File("elsewhere.sqlite"), {})));
         std::filesystem::create_symlink(temp_.File("elsewhere.sqlite"), JournalPath());
       }},
      {"its folder open to others",
       [] {
         const std::string folder = std::filesystem::path(JournalPath()).parent_path();
         std::filesystem::remove(JournalPath());
         chmod(folder.c_str(), 0777);
       }},
  };
  // Cases run in order on one data folder and build on each other: nothing yet, then a link at the
  // journal path, then the link removed and the folder opened to all.
  for (const auto& c : cases) {
    c.make();
    // Each case opens a fresh window, since Quit below left no history window.
    HistoryBrowser& history = Open();
    QLabel* problem = FindControl<QLabel>(history.Window(), kHistoryProblem);
    EXPECT_TRUE(problem->isVisible()) << c.name;
    EXPECT_TRUE(problem->text().startsWith("The journal cannot be opened: "))
        << c.name << ": " << problem->text().toStdString();
    EXPECT_FALSE(List(history)->isVisible()) << c.name;
    EXPECT_FALSE(FindControl<QPushButton>(history.Window(), kHistoryCsvButton)->isEnabled());
    // Quit closes only the history window; the quit callback must not run.
    FindControl<QPushButton>(history.Window(), kHistoryQuitButton)->click();
    EXPECT_EQ(windows_.History(), nullptr);
  }
  EXPECT_EQ(quits_, 0) << "the program goes on";
}

TEST_F(HistoryWindowTest, WithoutAThreadToReadOnTheWindowSaysWhy) {
  // Skipped where the system cannot limit a user's threads.
  if (const std::string why = test::WhyNoThreadLimit(); !why.empty()) GTEST_SKIP() << why;
  test::TestUser user;
  ASSERT_TRUE(user.ok()) << user.error();
  const test::NoNewThreads limit(user);
  ASSERT_TRUE(limit.ok());
  // Open still waits for Answered, so the window is expected to answer even when no reading thread
  // can start.
  HistoryBrowser& history = Open();
  QLabel* problem = FindControl<QLabel>(history.Window(), kHistoryProblem);
  EXPECT_TRUE(problem->isVisible());
  EXPECT_FALSE(problem->text().isEmpty());
  EXPECT_FALSE(List(history)->isVisible());
}

}  // namespace
}  // namespace kv::actions
