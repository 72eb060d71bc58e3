// The history read from the summary (journal/Summary.h) says exactly what
// the grouping of every row of the period says (PlainHistorySql, the query
// of version 1), for any period and filter: whole days, parts of days, none,
// one row, ends on the stroke of midnight; over a journal written by checks,
// events, restarts, a clock set back and prunes; and over one of version 1,
// rows the summary cannot hold among them, upgraded in place.

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "core/UtcTime.h"
#include "journal/History.h"
#include "journal/JournalFixture.h"
#include "journal/Schema.h"
#include "journal/Summary.h"
#include "support/HistoryLines.h"

namespace kv::journal::test {
namespace {

using core::UtcText;
using kv::test::Succeeded;

constexpr int64_t kDay = 86400;
// Midnight (UTC) of kMorning's day.
constexpr int64_t kMidnight = kMorning - kMorning % kDay;

// Runs sql on file with the history's parameters ?1 to ?6 of query bound.
std::vector<std::string> Run(const std::string& file, const std::string& sql,
                             const core::HistoryQuery& query) {
  sqlite3* db = nullptr;
  std::vector<std::string> out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return {"cannot open " + file};
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    out.push_back(std::string("error: ") + sqlite3_errmsg(db));
  }
  const auto text = [statement](int index, const std::string& value) {
    sqlite3_bind_text(statement, index, value.c_str(), -1, SQLITE_TRANSIENT);
  };
  text(1, UtcText(query.from));
  text(2, UtcText(query.to));
  sqlite3_bind_int64(statement, 3, query.limit);
  sqlite3_bind_int64(statement, 4, query.offset);
  text(5, LikePattern(query.filter));
  text(6, UtcText(query.from - kLastSeenRefreshSeconds));
  int step;
  while (statement != nullptr && (step = sqlite3_step(statement)) == SQLITE_ROW) {
    std::string line;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      if (i > 0) line += '|';
      const unsigned char* value = sqlite3_column_text(statement, i);
      line += value != nullptr ? reinterpret_cast<const char*>(value) : "NULL";
    }
    out.push_back(line);
  }
  if (statement != nullptr && step != SQLITE_DONE) {
    out.push_back(std::string("error: ") + sqlite3_errmsg(db));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return out;
}

// The page of query as the rows alone give it.
std::vector<std::string> PlainPage(const std::string& file, const core::HistoryQuery& query) {
  return Run(file, PlainHistorySql(!query.filter.empty(), false), query);
}

std::vector<std::string> PlainRows(const std::string& file, const core::HistoryQuery& query) {
  return Run(file, PlainHistoryRowsSql(!query.filter.empty()), query);
}

std::vector<std::string> Page(Journal& journal, const core::HistoryQuery& query) {
  std::vector<core::HistoryGroup> groups;
  const platform::Status read = journal.History(query, &groups);
  if (!read) return {"failed: " + read.text()};
  return kv::test::HistoryLines(groups);
}

std::vector<std::string> Rows(Journal& journal, const core::HistoryQuery& query) {
  std::vector<core::JournalRow> rows;
  const platform::Status read = journal.HistoryRows(query, &rows);
  if (!read) return {"failed: " + read.text()};
  std::vector<std::string> lines;
  for (const core::JournalRow& row : rows) {
    std::string line;
    for (const std::string& cell : core::JournalRowCells(row)) {
      if (!line.empty()) line += '|';
      line += cell;
    }
    lines.push_back(line);
  }
  return lines;
}

// What the summary should hold, added up from the rows anew, less what it
// holds, and the other way round: empty when it is right.
std::string SummaryDifference(const std::string& file) {
  const std::string folded =
      Query(file, "SELECT value FROM journal_state WHERE name = 'summary_folded_until'");
  std::string expected;
  for (int level = 0; level < kSummaryLevels; ++level) {
    if (level > 0) expected += " UNION ALL ";
    const std::string block = "day >> " + std::to_string(level);
    expected += "SELECT " + std::to_string(level) + " AS level, " + block +
                " AS block, program, remote_address, remote_port, path, sum(connections) AS "
                "connections, min(first_seen) AS first_seen, max(last_seen) AS last_seen, "
                "max(suspicious) AS suspicious FROM days" +
                (level > 0 ? " WHERE day < " + folded : std::string()) + " GROUP BY " + block +
                ", program, remote_address, remote_port, path";
  }
  const std::string with = std::string("WITH days AS (SELECT *, ") + kSummaryDaySql +
                           " AS day FROM connection_seen WHERE " + kInSummarySql +
                           "), expected AS (" + expected + ") ";
  // An open row's last_seen may be ahead of the summary's (refreshed since
  // it was summed): the larger of the two is the rows'.
  const std::string actual =
      "SELECT level, block, program, remote_address, remote_port, path, connections, "
      "first_seen, max(last_seen, coalesce((SELECT max(r.last_seen) FROM days r WHERE r.ended = "
      "0 AND r.day >> s.level = s.block AND r.program = s.program AND r.remote_address = "
      "s.remote_address AND r.remote_port = s.remote_port AND r.path = s.path AND (s.level = 0 "
      "OR r.day < " +
      folded + ")), '')), suspicious FROM history_summary AS s";
  const std::string behind = Query(
      file, with +
                "SELECT count(*) FROM history_summary AS s, expected AS e WHERE s.level = e.level "
                "AND s.block = e.block AND s.program = e.program AND s.remote_address = "
                "e.remote_address AND s.remote_port = e.remote_port AND s.path = e.path AND "
                "s.last_seen > e.last_seen");
  if (behind != "0") return "a summary line's last_seen is past its rows'";
  const std::string missing = Query(file, with + "SELECT * FROM expected EXCEPT " + actual);
  const std::string extra = Query(file, with + actual + " EXCEPT SELECT * FROM expected");
  if (missing.empty() && extra.empty()) return "";
  return "missing:\n" + missing + "\nextra:\n" + extra;
}

// The periods every journal here is read over, around its days.
std::vector<std::pair<int64_t, int64_t>> Periods(int64_t first, int64_t last) {
  const int64_t day = kMidnight;
  std::vector<std::pair<int64_t, int64_t>> periods = {
      {day, day + kDay - 1},                    // one whole day
      {day - 2 * kDay, day + kDay - 1},         // three whole days
      {day - 2 * kDay, day + kDay},             // and the next midnight's second
      {day, day},                               // midnight's second alone
      {day - 1, day},                           // the last second before and the first
      {day - kDay, day - 1},                    // the day before, to its last second
      {day + 3600, day + 7200},                 // part of a day
      {day - 5 * 3600, day + kDay + 3 * 3600},  // parts of two days and one whole
      {day - 3 * kDay + 1, day - 1},            // ends a second off midnight
      {day + 299, day + 301},                   // open rows' lag across midnight
      {day - 200, day + 100},
      {first - 10 * kDay, last + 10 * kDay},  // all of it
      {first - kDay, first - 1},              // before anything
      {last + kDay, last + 3 * kDay},         // after everything
      {day + 100, day + 50},                  // ends before it begins
      {first, first},                         // the first row's second
      {last, last},
  };
  std::mt19937 random(7);
  for (int i = 0; i < 40; ++i) {
    std::uniform_int_distribution<int64_t> at(first - kDay, last + kDay);
    int64_t from = at(random);
    int64_t to = at(random);
    if (from > to) std::swap(from, to);
    // Every other one on the stroke of a midnight.
    if (i % 2 == 0) from -= from % kDay;
    if (i % 4 == 0) to = to - to % kDay - 1;
    periods.emplace_back(from, to);
  }
  return periods;
}

// The summary's answers are the rows' for every period and filter, every
// page, and so are the export's rows.
// At least minLines lines are compared, over all periods and filters.
void ExpectTheSameAnswers(Journal& journal, const std::string& file, int64_t first, int64_t last,
                          const std::vector<int64_t>& moments = {}, int minLines = 0) {
  ASSERT_EQ(SummaryDifference(file), "");
  auto periods = Periods(first, last);
  for (const int64_t moment : moments) {
    periods.emplace_back(moment, moment);
    periods.emplace_back(moment + 1, moment + 400);
    periods.emplace_back(moment - kDay, moment - 1);
  }
  int lines = 0;
  for (const auto& [from, to] : periods) {
    for (const char* filter : {"", "curl", "/opt/", "198.51", "CURL", "%", "_", "nothing"}) {
      core::HistoryQuery query{from, to, filter, 0, 100000};
      const auto expected = PlainPage(file, query);
      ASSERT_EQ(Page(journal, query), expected)
          << UtcText(from) << " to " << UtcText(to) << " filter \"" << filter << "\"";
      ASSERT_EQ(Rows(journal, query), PlainRows(file, query))
          << UtcText(from) << " to " << UtcText(to) << " filter \"" << filter << "\"";
      // A page in the middle.
      query.offset = 2;
      query.limit = 3;
      ASSERT_EQ(Page(journal, query), PlainPage(file, query))
          << UtcText(from) << " to " << UtcText(to) << " filter \"" << filter << "\" page";
      lines += static_cast<int>(expected.size());
    }
  }
  EXPECT_GE(lines, minLines) << "the periods hold too little to compare";
}

// A journal written the way the program writes it, with every kind of row:
// connections of a second and of days, beacons, events, a restart, a
// clock set back, and prunes.
class WrittenJournal : public JournalTest {
 protected:
  struct Process {
    std::string program, path;
    uint32_t pid;
  };

  core::JournalRecord Record(const Process& p, const std::string& remote, uint16_t localPort,
                             uint16_t remotePort = 443) {
    core::JournalRecord r = Connection(p.program, remote, localPort, p.pid, remotePort);
    r.path = p.path;
    r.suspicious = p.program == "nc.exe";
    return r;
  }

  // Some 6 days of checks, one every few minutes to hours, from kMorning
  // less 3 days.
  void WriteDays(uint32_t seed) {
    std::mt19937 random(seed);
    const std::vector<Process> processes = {
        {"firefox", "/usr/lib/firefox/firefox", 100}, {"curl", "/usr/bin/curl", 200},
        {"curl", "/opt/curl/bin/curl", 201},          {"nc.exe", "/tmp/.x/nc.exe", 300},
        {"beacon", "/usr/bin/beacon", 400},           {"ssh", "/usr/bin/ssh", 500}};
    const std::vector<std::string> remotes = {"198.51.100.7", "203.0.113.10", "192.0.2.20",
                                              "2001:db8::1"};
    std::vector<core::JournalRecord> open;  // what stays open from check to check
    int64_t at = kMorning - 3 * kDay;
    first_ = at;
    uint16_t port = 1000;
    for (int step = 0; step < 400; ++step) {
      std::uniform_int_distribution<int> pick(0, 99);
      const int what = pick(random);
      if (what < 3) {
        at -= 3600;  // the clock set back an hour
      } else if (what < 6) {
        at += 7 * 3600 + pick(random) * 60;
      } else {
        at += 1 + pick(random) * pick(random) / 4;
      }
      moments_.push_back(at);
      // Connections end, and new ones are made.
      std::erase_if(open, [&](const core::JournalRecord&) { return pick(random) < 15; });
      const int newOnes = pick(random) % 4;
      for (int i = 0; i < newOnes; ++i) {
        const Process& p = processes[static_cast<size_t>(pick(random)) % processes.size()];
        // A process of the program now and then a new one.
        Process process = p;
        process.pid += static_cast<uint32_t>(step / 25);
        open.push_back(Record(process, remotes[static_cast<size_t>(pick(random)) % remotes.size()],
                              ++port, pick(random) < 80 ? 443 : 4444));
      }
      if (what >= 90) {
        // A connection the kernel told of, made and ended between checks.
        const Process& p = processes[static_cast<size_t>(what) % processes.size()];
        core::JournalRecord made = Record(p, remotes[0], ++port);
        core::JournalRecord ended = made;
        ended.ended = true;
        ASSERT_TRUE(Succeeded(journal_.RecordEvents(at, {made})));
        ASSERT_TRUE(Succeeded(journal_.RecordEvents(at, {ended})));
      } else if (what >= 85 && !open.empty()) {
        // One made between checks, still open at the next.
        core::JournalRecord made = Record(processes[4], remotes[1], ++port);
        ASSERT_TRUE(Succeeded(journal_.RecordEvents(at, {made})));
        open.push_back(made);
      }
      if (what == 50) {
        // A restart: the open rows are ended, then seen again.
        ASSERT_TRUE(Succeeded(journal_.Open(file_, settings_)));
      }
      if (what == 51) {
        settings_.maxDays = 5;
        ASSERT_TRUE(Succeeded(journal_.Open(file_, settings_)));
        ASSERT_TRUE(Succeeded(journal_.Prune(at)));
      }
      ASSERT_TRUE(Succeeded(journal_.RecordCheck(at, open)));
      last_ = std::max(last_, at);
    }
  }

  int64_t first_ = 0, last_ = 0;
  std::vector<int64_t> moments_;
};

TEST_F(WrittenJournal, TheSummaryAnswersAsEveryRowOfThePeriodWould) {
  WriteDays(1);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_GT(std::stoi(Query(file_, "SELECT count(*) FROM connection_seen")), 200);
  EXPECT_NE(Query(file_, std::string("SELECT count(*) FROM connection_seen WHERE ") + kSpanningSql),
            "0")
      << "no row lasts into another day";
  EXPECT_NE(Query(file_, "SELECT count(*) FROM history_summary WHERE level > 0"), "0")
      << "no day was folded";
  std::vector<int64_t> some;
  for (size_t i = 0; i < moments_.size(); i += 10) some.push_back(moments_[i]);
  ExpectTheSameAnswers(journal_, file_, first_, last_, some, 5000);
}

TEST_F(WrittenJournal, TheSummaryAnswersAsTheRowsAfterPrunes) {
  WriteDays(2);
  ASSERT_FALSE(HasFatalFailure());
  // By age, then by size: the oldest rows go, and the days they were in are
  // added up again.
  settings_.maxDays = 2;
  ASSERT_TRUE(Succeeded(journal_.Open(file_, settings_)));
  ASSERT_TRUE(Succeeded(journal_.Prune(last_)));
  ExpectTheSameAnswers(journal_, file_, first_, last_, {}, 500);
  settings_.maxBytes = journal_.UsedBytes() * 3 / 4;
  ASSERT_TRUE(Succeeded(journal_.Open(file_, settings_)));
  ASSERT_TRUE(Succeeded(journal_.Prune(last_)));
  ExpectTheSameAnswers(journal_, file_, first_, last_);
}

TEST_F(JournalTest, ARowOfItsOwnIsAnsweredAlike) {
  ASSERT_TRUE(Succeeded(journal_.RecordCheck(kMidnight + 10, {Connection("one", "192.0.2.1", 1)})));
  ASSERT_TRUE(Succeeded(journal_.RecordCheck(kMidnight + 20, {})));
  ExpectTheSameAnswers(journal_, file_, kMidnight + 10, kMidnight + 20, {}, 20);
  const auto lines = Page(journal_, {kMidnight, kMidnight + kDay - 1, "", 0, 100});
  EXPECT_EQ(lines, (std::vector<std::string>{"one|192.0.2.1|443|1|" + UtcText(kMidnight + 10) +
                                             "|" + UtcText(kMidnight + 10) + "|0|1"}));
}

TEST_F(JournalTest, AnEmptyJournalAnswersNothing) {
  ExpectTheSameAnswers(journal_, file_, kMorning, kMorning);
  EXPECT_TRUE(Page(journal_, {kMorning - kDay, kMorning, "", 0, 100}).empty());
}

// Version 1 of the journal, as its program made it.
constexpr const char* kVersion1 = R"sql(
PRAGMA auto_vacuum = INCREMENTAL;
PRAGMA journal_mode = WAL;
BEGIN;
CREATE TABLE connection_seen (
  id INTEGER PRIMARY KEY,
  first_seen TEXT NOT NULL,
  last_seen TEXT NOT NULL,
  program TEXT NOT NULL,
  path TEXT NOT NULL,
  sha256 TEXT NOT NULL,
  pid INTEGER NOT NULL,
  process_start INTEGER NOT NULL,
  user TEXT NOT NULL,
  remote_address TEXT NOT NULL,
  remote_port INTEGER NOT NULL,
  local_port INTEGER NOT NULL,
  direction TEXT NOT NULL CHECK (direction IN ('out', 'in')),
  seen_by TEXT NOT NULL CHECK (seen_by IN ('event', 'check')),
  ended INTEGER NOT NULL DEFAULT 0,
  suspicious INTEGER NOT NULL DEFAULT 0,
  connections INTEGER NOT NULL DEFAULT 1,
  UNIQUE (program, remote_address, remote_port, pid, process_start)
);
CREATE INDEX connection_seen_last_seen ON connection_seen (last_seen, program, remote_address,
  remote_port, first_seen, ended, connections, suspicious);
CREATE TABLE pair_seen (
  program TEXT NOT NULL,
  remote_address TEXT NOT NULL,
  remote_port INTEGER NOT NULL,
  first_seen TEXT NOT NULL,
  PRIMARY KEY (program, remote_address, remote_port)
) WITHOUT ROWID;
PRAGMA user_version = 1;
COMMIT;
)sql";

bool Execute(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  const bool done = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return done;
}

// A row of version 1 as SQL values: first and last seen, program, path,
// pid, remote, connections, ended.
std::string Row(const std::string& first, const std::string& last, const std::string& program,
                uint32_t pid, const std::string& remote, int connections, bool ended) {
  return "INSERT INTO connection_seen (first_seen, last_seen, program, path, sha256, pid, "
         "process_start, user, remote_address, remote_port, local_port, direction, seen_by, "
         "ended, suspicious, connections) VALUES ('" +
         first + "', '" + last + "', '" + program + "', '/usr/bin/" + program + "', '', " +
         std::to_string(pid) + ", " + std::to_string(5000 + pid) + ", 'alice', '" + remote +
         "', 443, 1, 'out', 'check', " + (ended ? "1" : "0") + ", 0, " +
         std::to_string(connections) + "); INSERT OR IGNORE INTO pair_seen VALUES ('" + program +
         "', '" + remote + "', 443, '" + first + "');";
}

class Version1Journal : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string rows = kVersion1;
    rows += "BEGIN;";
    // Rows of a second, of hours, of days, one still open, and rows the
    // summary cannot hold: last seen before first seen (the clock set back),
    // a first_seen that is no moment, and one of a day that does not exist.
    rows += Row(UtcText(kMidnight - kDay + 5), UtcText(kMidnight - kDay + 5), "curl", 1,
                "192.0.2.1", 1, true);
    rows += Row(UtcText(kMidnight - 3 * kDay), UtcText(kMidnight + 3600), "ssh", 2, "198.51.100.7",
                3, true);
    rows +=
        Row(UtcText(kMidnight + 7200), UtcText(kMidnight + 9000), "curl", 3, "192.0.2.1", 40, true);
    rows += Row(UtcText(kMidnight - 600), UtcText(kMidnight - 200), "firefox", 4, "203.0.113.9", 2,
                false);
    rows +=
        Row(UtcText(kMidnight + 4000), UtcText(kMidnight + 3000), "clock", 5, "192.0.2.5", 7, true);
    rows += Row(UtcText(kMidnight - kDay + 4000), UtcText(kMidnight - 2 * kDay), "clock", 6,
                "192.0.2.5", 1, true);
    rows += Row("2027-01-15 08:00:00", UtcText(kMidnight + 100), "odd", 7, "192.0.2.7", 1, true);
    rows += Row("2027-01-14T25:00:00Z", "2027-01-14T25:00:00Z", "odd", 8, "192.0.2.7", 1, true);
    rows += Row("2026-02-30T10:00:00Z", "2026-02-30T11:00:00Z", "odd", 9, "192.0.2.7", 1, true);
    rows += "COMMIT;";
    ASSERT_TRUE(Execute(file_, rows));
  }

  kv::test::TempDir dir_{"kv journal"};
  std::string file_ = dir_.File("journal.sqlite");
};

TEST_F(Version1Journal, IsUpgradedInPlaceAndAnswersAsBefore) {
  // Read beside a writer that has not upgraded it yet: as version 1 read it.
  {
    Journal reader;
    ASSERT_TRUE(Succeeded(reader.OpenToRead(file_)));
    for (const auto& [from, to] : Periods(kMidnight - 4 * kDay, kMidnight + kDay)) {
      const core::HistoryQuery query{from, to, "", 0, 1000};
      ASSERT_EQ(Page(reader, query), PlainPage(file_, query)) << UtcText(from);
    }
  }
  // What opening it for writing does first: the rows left open are ended.
  ASSERT_TRUE(Execute(file_, "UPDATE connection_seen SET ended = 1"));
  std::map<std::string, std::vector<std::string>> before;
  for (const auto& [from, to] : Periods(kMidnight - 4 * kDay, kMidnight + kDay)) {
    before[UtcText(from) + UtcText(to)] = PlainPage(file_, {from, to, "", 0, 1000});
  }
  Journal journal;
  ASSERT_TRUE(Succeeded(journal.Open(file_, {})));
  EXPECT_EQ(Query(file_, "PRAGMA user_version"), "2");
  EXPECT_EQ(Query(file_,
                  "SELECT name FROM sqlite_schema WHERE type = 'index' AND name LIKE "
                  "'connection_seen_%' ORDER BY name"),
            "connection_seen_first_seen\nconnection_seen_odd\nconnection_seen_open\n"
            "connection_seen_spanning");
  EXPECT_EQ(Query(file_,
                  "SELECT count(*) FROM connection_seen INDEXED BY connection_seen_odd "
                  "WHERE NOT " +
                      std::string(kInSummarySql)),
            "5");
  EXPECT_EQ(Query(file_, "PRAGMA integrity_check"), "ok");
  // The upgrade changed no answer.
  for (const auto& [from, to] : Periods(kMidnight - 4 * kDay, kMidnight + kDay)) {
    ASSERT_EQ(PlainPage(file_, {from, to, "", 0, 1000}), before[UtcText(from) + UtcText(to)]);
  }
  ExpectTheSameAnswers(journal, file_, kMidnight - 4 * kDay, kMidnight + kDay, {}, 100);
  // Rows the summary left out, seen again: last seen from their first
  // sighting on, they come into it; those that are no moment stay out.
  core::JournalRecord clock = Connection("clock", "192.0.2.5", 2, 5);
  clock.path = "/usr/bin/clock";
  core::JournalRecord odd = Connection("odd", "192.0.2.7", 2, 7);
  odd.path = "/usr/bin/odd";
  ASSERT_TRUE(Succeeded(journal.RecordCheck(kMidnight + 3500, {clock, odd})));
  ASSERT_TRUE(Succeeded(journal.RecordCheck(kMidnight + 5000, {clock, odd})));
  ASSERT_TRUE(Succeeded(journal.RecordCheck(kMidnight + 5001, {})));
  EXPECT_EQ(Query(file_, "SELECT connections, last_seen FROM connection_seen WHERE pid = 5"),
            "8|" + UtcText(kMidnight + 5000));
  ExpectTheSameAnswers(journal, file_, kMidnight - 4 * kDay, kMidnight + kDay);
  // Pruned by age past all of them.
  core::JournalSettings settings;
  settings.maxDays = 1;
  ASSERT_TRUE(Succeeded(journal.Open(file_, settings)));
  ASSERT_TRUE(Succeeded(journal.Prune(kMidnight + kDay + 60)));
  ExpectTheSameAnswers(journal, file_, kMidnight - 4 * kDay, kMidnight + kDay);
  EXPECT_EQ(Query(file_, "SELECT count(*) FROM connection_seen WHERE last_seen < '" +
                             UtcText(kMidnight + 60) + "'"),
            "0");
}

TEST_F(Version1Journal, ThatCannotBeUpgradedIsSaidSoAndLeftAsItWas) {
  // Without the index version 1 always had, the upgrade fails halfway.
  ASSERT_TRUE(Execute(file_, "DROP INDEX connection_seen_last_seen"));
  Journal journal;
  const platform::Status opened = journal.Open(file_, {});
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.text().find("cannot upgrade the journal to version 2"), std::string::npos)
      << opened.text();
  EXPECT_EQ(Query(file_, "PRAGMA user_version"), "1");
  EXPECT_EQ(Query(file_, "SELECT count(*) FROM sqlite_schema WHERE name = 'history_summary'"), "0");
  EXPECT_EQ(Query(file_, "SELECT count(*) FROM connection_seen"), "9");
}

}  // namespace
}  // namespace kv::journal::test
