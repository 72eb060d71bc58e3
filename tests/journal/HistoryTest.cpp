/*
 * Tests the journal's history queries against connection checks recorded through RecordCheck and
 * read back through History, RowsOf and HistoryRows. History groups a period's connections by
 * program and remote endpoint, with a connection count, first and last sightings, and new and
 * suspicious marks. The helpers below turn those groups into text lines so each test can compare
 * them in one expectation. The fixture records a fixed two days of checks. The tests cover
 * grouping, case-insensitive filtering, paging, evidence rows, agreement between rows and groups,
 * and pruning by age and by size.
 */
#include <algorithm>
#include <filesystem>
#include <map>

#include "core/UtcTime.h"
#include "journal/JournalFixture.h"

namespace kv::journal::test {
namespace {

using kv::test::Succeeded;

// Seconds in a day, used to move check times and periods to yesterday or tomorrow relative to
// kMorning.
constexpr int64_t kDay = 86400;

// The default limit of 100 is above any group count these tests produce, so one call returns every
// group.
std::vector<core::HistoryGroup> History(Journal& journal, int64_t from, int64_t to,
                                        const std::string& filter = "", int64_t offset = 0,
                                        int64_t limit = 100) {
  std::vector<core::HistoryGroup> groups;
  // A failed call is recorded as a test failure, but the groups gathered so far are still
  // returned. The braces fill the query in the order its type declares its fields: start, end,
  // filter, offset, limit.
  EXPECT_TRUE(Succeeded(journal.History({from, to, filter, offset, limit}, &groups)));
  return groups;
}

// "program remote:port connections new", newest first.
std::vector<std::string> Lines(const std::vector<core::HistoryGroup>& groups) {
  std::vector<std::string> lines;
  for (const core::HistoryGroup& g : groups) {
    lines.push_back(g.program + " " + g.remoteAddress + ":" + std::to_string(g.remotePort) + " " +
                    std::to_string(g.connections) + (g.isNew ? " new" : "") +
                    (g.suspicious ? " suspicious" : ""));
  }
  return lines;
}

class HistoryTest : public JournalTest {
 protected:
  // Yesterday ends with the empty check 5 seconds later, which closes both firefox processes, so
  // that day's period holds one group of 2 connections.
  void SetUp() override {
    JournalTest::SetUp();
    // Yesterday: firefox to the mirror, two processes.
    Check(kMorning - kDay, {Connection("firefox", "203.0.113.10", 1, 100),
                            Connection("firefox", "203.0.113.10", 2, 101)});
    Check(kMorning - kDay + 5, {});
    // Today: firefox again (not new), a new endpoint for it, a beacon, and a
    // suspicious tool; each over a few checks.
    core::JournalRecord tool = Connection("nc.exe", "198.51.100.66", 9, 300, 4444);
    tool.path = "/tmp/.x/nc.exe";
    tool.suspicious = true;
    // In each of the three checks, the mirror and the beacon get a different third argument, so
    // each counts 3 connections. The second firefox endpoint and the tool repeat their values and
    // count 1.
    for (int s = 0; s < 3; ++s) {
      Check(kMorning + s,
            {Connection("firefox", "203.0.113.10", 10 + s, 102),
             Connection("firefox", "192.0.2.20", 20, 102),
             Connection("beacon", "192.0.2.99", static_cast<uint16_t>(30 + s), 200), tool});
    }
    // This empty check ends everything opened today, which is why RowsOf later reports the tool's
    // row as ended.
    Check(kMorning + 10, {});
  }
  // An ASSERT here returns only from this helper, so a failed check is reported while SetUp
  // carries on.
  void Check(int64_t at, const std::vector<core::JournalRecord>& open) {
    ASSERT_TRUE(Succeeded(journal_.RecordCheck(at, open)));
  }
};

// The expected order is alphabetical by program and then by remote address. Firefox's mirror is
// not new because it was already seen yesterday, before this period.
TEST_F(HistoryTest, GroupsAPeriodByProgramAndEndpointAndMarksWhatIsNew) {
  EXPECT_EQ(Lines(History(journal_, kMorning, kMorning + 60)),
            (std::vector<std::string>{"beacon 192.0.2.99:443 3 new", "firefox 192.0.2.20:443 1 new",
                                      "firefox 203.0.113.10:443 3",
                                      "nc.exe 198.51.100.66:4444 1 new suspicious"}));
  // Over both days: firefox's mirror counts both days' connections, from
  // yesterday's first to today's last sighting, and nothing is new before
  // the journal began.
  const auto both = History(journal_, kMorning - 2 * kDay, kMorning + 60);
  // both[2] is the mirror: 2 connections yesterday plus 3 today gives 5. Its last sighting is
  // kMorning + 2, the last check that held it, not the closing check at kMorning + 10. It counts
  // as new because the period starts before the journal's first record.
  ASSERT_EQ(both.size(), 4u);
  EXPECT_EQ(both[2].program + " " + std::to_string(both[2].connections), "firefox 5");
  EXPECT_EQ(both[2].firstSeen, core::UtcText(kMorning - kDay));
  EXPECT_EQ(both[2].lastSeen, core::UtcText(kMorning + 2));
  EXPECT_TRUE(both[2].isNew);
  // Yesterday alone.
  EXPECT_EQ(Lines(History(journal_, kMorning - kDay, kMorning - kDay + 60)),
            (std::vector<std::string>{"firefox 203.0.113.10:443 2 new"}));
  // A period with nothing in it.
  EXPECT_TRUE(History(journal_, kMorning + kDay, kMorning + 2 * kDay).empty());
}

TEST_F(HistoryTest, FiltersOnProgramPathOrRemoteIgnoringCase) {
  struct Case {
    const char* filter;
    std::vector<std::string> programs;
  };
  for (const Case& c : {Case{"FIRE", {"firefox", "firefox"}}, Case{"/tmp/.x", {"nc.exe"}},
                        Case{"192.0.2.", {"beacon", "firefox"}}, Case{"nothing", {}},
                        // '%' and '_' are letters here, not patterns.
                        Case{"%", {}}, Case{"nc_exe", {}}}) {
    std::vector<std::string> programs;
    for (const auto& g : History(journal_, kMorning, kMorning + 60, c.filter)) {
      programs.push_back(g.program);
    }
    EXPECT_EQ(programs, c.programs) << c.filter;
  }
}

// The same connection is held open through 201 checks, one a second.
TEST_F(JournalTest, AConnectionStillOpenShowsInAPeriodAfterItsLastSeenWasWritten) {
  const core::JournalRecord held = Connection("ssh", "198.51.100.22", 1);
  for (int second = 0; second <= 200; ++second) {
    ASSERT_TRUE(Succeeded(journal_.RecordCheck(kMorning + second, {held})));
  }
  // Its last_seen lags behind (written at 08:00:01), but it was open in the
  // last ten seconds (and is not new there: it was seen before).
  EXPECT_EQ(Query(file_, "SELECT last_seen FROM connection_seen"), core::UtcText(kMorning + 1));
  // No last_seen falls in [190, 200], yet the group shows there, so History must also count
  // connections that were still open during the period.
  EXPECT_EQ(Lines(History(journal_, kMorning + 190, kMorning + 200)),
            (std::vector<std::string>{"ssh 198.51.100.22:443 1"}));
  // Once it ended, a later period is without it.
  ASSERT_TRUE(Succeeded(journal_.RecordCheck(kMorning + 201, {})));
  // The empty check at second 201 ended the connection, so a period starting at 250 finds nothing.
  EXPECT_TRUE(History(journal_, kMorning + 250, kMorning + 260).empty());
}

// Pages of three at offsets 0 and 3 return 3 groups and then 1. Joined together, they must equal
// the unpaged result, so paging has to keep a stable order.
TEST_F(HistoryTest, PagesThroughTheGroups) {
  const auto all = Lines(History(journal_, kMorning, kMorning + 60));
  std::vector<std::string> paged;
  for (int64_t offset = 0; offset < 6; offset += 3) {
    const auto page = Lines(History(journal_, kMorning, kMorning + 60, "", offset, 3));
    EXPECT_LE(page.size(), 3u);
    paged.insert(paged.end(), page.begin(), page.end());
  }
  EXPECT_EQ(paged, all);
}

// An empty program or remote argument puts no restriction on that side. The vector is reused
// across calls and checked for absolute sizes, so each call must replace its contents rather than
// add to them.
TEST_F(HistoryTest, RowsOfAProgramOrRemoteForTheEvidence) {
  std::vector<core::JournalRow> rows;
  ASSERT_TRUE(Succeeded(journal_.RowsOf("firefox", "", &rows)));
  // Today's three mirror connections share one row, which is why 5 connections give only 4 rows.
  EXPECT_EQ(rows.size(), 4u);  // two processes yesterday, one today to two endpoints
  ASSERT_TRUE(Succeeded(journal_.RowsOf("", "198.51.100.66", &rows)));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].record.path, "/tmp/.x/nc.exe");
  EXPECT_TRUE(rows[0].record.suspicious);
  EXPECT_TRUE(rows[0].ended);
  ASSERT_TRUE(Succeeded(journal_.RowsOf("firefox", "192.0.2.20", &rows)));
  EXPECT_EQ(rows.size(), 1u);
}

TEST_F(HistoryTest, TheRowsBehindTheGroupsAreWhatAnExportHolds) {
  const struct {
    int64_t from;
    int64_t to;
    const char* filter;
  } cases[] = {
      {kMorning, kMorning + 60, ""},
      {kMorning - 2 * kDay, kMorning + 60, ""},
      {kMorning - kDay, kMorning - kDay + 60, ""},
      {kMorning, kMorning + 60, "192.0.2."},
      {kMorning + kDay, kMorning + 2 * kDay, ""},
  };
  for (const auto& c : cases) {
    std::vector<core::JournalRow> rows;
    // Offset 0 with limit 1 would cut History to a single group. Because the sums still match
    // every group, HistoryRows must ignore paging.
    ASSERT_TRUE(Succeeded(journal_.HistoryRows({c.from, c.to, c.filter, 0, 1}, &rows)));
    // Summed per program and endpoint, the rows give the groups (every page).
    std::map<std::string, int64_t> summed;
    for (const core::JournalRow& row : rows) {
      summed[row.record.program + " " + row.record.remoteAddress + ":" +
             std::to_string(row.record.remotePort)] += row.connections;
    }
    std::map<std::string, int64_t> grouped;
    for (const core::HistoryGroup& g : History(journal_, c.from, c.to, c.filter)) {
      grouped[g.program + " " + g.remoteAddress + ":" + std::to_string(g.remotePort)] =
          g.connections;
    }
    // For tomorrow's empty period, both maps are empty and still compare equal.
    EXPECT_EQ(summed, grouped) << c.from << " " << c.filter;
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      return a.firstSeen < b.firstSeen;
    })) << "oldest first";
  }
}

// Checks 40 days, 20 days and 0 days before kMorning: with 30 days kept, Prune removes only the
// first from both tables.
TEST_F(JournalTest, PrunesRowsPastTheDaysKept) {
  settings_.maxDays = 30;
  ASSERT_TRUE(Succeeded(journal_.Open(file_, settings_)));
  ASSERT_TRUE(
      Succeeded(journal_.RecordCheck(kMorning - 40 * kDay, {Connection("old", "192.0.2.1", 1)})));
  ASSERT_TRUE(Succeeded(
      journal_.RecordCheck(kMorning - 20 * kDay, {Connection("recent", "192.0.2.2", 2)})));
  // The reopen with maxDays set must come before these writes, since Prune uses the settings the
  // journal was opened with.
  ASSERT_TRUE(Succeeded(journal_.RecordCheck(kMorning, {Connection("open", "192.0.2.3", 3)})));
  ASSERT_TRUE(Succeeded(journal_.Prune(kMorning)));
  EXPECT_EQ(Query(file_, "SELECT program FROM connection_seen ORDER BY id"), "recent\nopen");
  EXPECT_EQ(Query(file_, "SELECT program FROM pair_seen ORDER BY program"), "open\nrecent");
  // The open row goes on being written after the prune.
  ASSERT_TRUE(Succeeded(journal_.RecordCheck(
      kMorning + 1, {Connection("open", "192.0.2.3", 3), Connection("open", "192.0.2.3", 4)})));
  // The still-open row is updated in place after the prune. A second connection, differing in its
  // third argument, raises it to 2 connections rather than adding a row.
  EXPECT_EQ(
      Query(file_, "SELECT count(*), max(connections) FROM connection_seen WHERE program = 'open'"),
      "1|2");
}

// 40 checks a minute apart, each with 250 connections of its own program and a path of over 100
// characters, grow the journal past 2 MiB.
TEST_F(JournalTest, PrunesTheOldestRowsPastItsSizeAndGivesTheSpaceBack) {
  EXPECT_EQ(Query(file_, "PRAGMA auto_vacuum"), "2");  // incremental, from the start
  for (int check = 0; check < 40; ++check) {
    std::vector<core::JournalRecord> open;
    for (uint16_t i = 0; i < 250; ++i) {
      core::JournalRecord r = Connection("program-" + std::to_string(check), "192.0.2.7", i, i);
      r.path = "/opt/" + std::string(100, 'p') + "/" + r.program;
      open.push_back(r);
    }
    ASSERT_TRUE(Succeeded(journal_.RecordCheck(kMorning + check * 60, open)));
  }
  // The empty check ends every connection, so all rows are closed before the prune.
  ASSERT_TRUE(Succeeded(journal_.RecordCheck(kMorning + 40 * 60, {})));
  const int64_t before = journal_.UsedBytes();
  ASSERT_GT(before, 2 << 20);
  settings_.maxBytes = 1 << 20;
  ASSERT_TRUE(Succeeded(journal_.Open(file_, settings_)));
  ASSERT_TRUE(Succeeded(journal_.Prune(kMorning + 41 * 60)));
  EXPECT_LE(journal_.UsedBytes(), 1 << 20);
  // The lower bound of half a MiB shows the prune stops once it is under the limit, dropping the
  // oldest programs first.
  EXPECT_GT(journal_.UsedBytes(), (1 << 20) / 2) << "pruned far more than needed";
  // The oldest went, the newest stayed.
  EXPECT_EQ(Query(file_, "SELECT count(*) FROM connection_seen WHERE program = 'program-0'"), "0");
  EXPECT_EQ(Query(file_, "SELECT count(*) FROM connection_seen WHERE program = 'program-39'"),
            "250");
  // The file itself must shrink to within 64 KiB of the 1 MiB limit, so freed pages have to go
  // back to the file system, not just be marked unused.
  EXPECT_LE(std::filesystem::file_size(file_), static_cast<uintmax_t>((1 << 20) + 65536));
  EXPECT_EQ(Query(file_, "PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace kv::journal::test
