#include <utility>

#include "core/UtcTime.h"
#include "journal/JournalFixture.h"

namespace kv::journal::test {
namespace {

using core::UtcText;
using kv::test::Succeeded;

const char* kFields =
    "SELECT first_seen, last_seen, program, path, sha256, pid, process_start, user, "
    "remote_address, remote_port, local_port, direction, seen_by, ended, suspicious, "
    "connections FROM connection_seen ORDER BY id";

TEST_F(JournalTest, KeepsAShortAndALongLivedConnectionWithTheirFields) {
  core::JournalRecord brief = Connection("curl", "203.0.113.5", 40001, 2001, 80);
  core::JournalRecord lasting = Connection("ssh", "198.51.100.7", 40002, 2002, 22);
  lasting.direction = core::Direction::Incoming;
  lasting.suspicious = true;
  lasting.user = "bob";
  ASSERT_TRUE(Succeeded(journal_.RecordCheck(kMorning, {brief, lasting})));
  for (int second = 1; second <= 90; ++second) {
    ASSERT_TRUE(Succeeded(journal_.RecordCheck(kMorning + second, {lasting})));
  }
  const std::string a = std::string(64, 'a');
  EXPECT_EQ(Query(file_, kFields),
            UtcText(kMorning) + "|" + UtcText(kMorning) + "|curl|/usr/bin/curl|" + a +
                "|2001|7001|alice|203.0.113.5|80|40001|out|check|1|0|1\n" + UtcText(kMorning) +
                "|" + UtcText(kMorning + 2) + "|ssh|/usr/bin/ssh|" + a +
                "|2002|7002|bob|198.51.100.7|22|40002|in|check|0|1|1");
  // While it stays open the lasting row's last_seen is brought up to date
  // once in kLastSeenRefreshSeconds, at a second its id gives it (2:
  // 08:00:02, then 08:05:02); when it ends, it is its last sighting.
  ASSERT_TRUE(Succeeded(journal_.RecordCheck(kMorning + 95, {})));
  EXPECT_EQ(Query(file_, "SELECT last_seen, ended FROM connection_seen ORDER BY id"),
            UtcText(kMorning) + "|1\n" + UtcText(kMorning + 90) + "|1");
}

TEST_F(JournalTest, ABeaconsConnectionsAreOneRowThatCountsThem) {
  // 700 connections to one endpoint by one process, one to three a check,
  // each for a second or two: one row with 700.
  uint16_t port = 30000;
  for (int check = 0; port < 30700; ++check) {
    std::vector<core::JournalRecord> open;
    const int made = 1 + check % 3;
    for (int i = 0; i < made && port < 30700; ++i) {
      open.push_back(Connection("beacon", "192.0.2.66", port++, 3000));
    }
    // The last connection of the previous check is still open.
    if (port > 30000 + made)
      open.push_back(Connection("beacon", "192.0.2.66", port - made - 1, 3000));
    ASSERT_TRUE(Succeeded(journal_.RecordCheck(kMorning + check, open)));
  }
  EXPECT_EQ(Query(file_, "SELECT count(*), sum(connections), max(program) FROM connection_seen"),
            "1|700|beacon");
}

// Commits another connection made since it last asked: SQLite's
// data_version changes for each.
class CommitCounter {
 public:
  explicit CommitCounter(const std::string& file) {
    sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &version_, nullptr);
    Changed();
  }
  ~CommitCounter() {
    sqlite3_finalize(version_);
    sqlite3_close(db_);
  }
  bool Changed() {
    sqlite3_step(version_);
    const int64_t now = sqlite3_column_int64(version_, 0);
    sqlite3_reset(version_);
    return std::exchange(last_, now) != now;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* version_ = nullptr;
  int64_t last_ = -1;
};

TEST_F(JournalTest, ASteadyConnectionCostsOneCommitEachRefresh) {
  const core::JournalRecord held = Connection("app", "203.0.113.1", 20000);
  ASSERT_TRUE(Succeeded(journal_.RecordCheck(kMorning, {held})));
  CommitCounter commits(file_);
  int checksThatWrote = 0;
  for (int second = 1; second <= 2 * kLastSeenRefreshSeconds; ++second) {
    ASSERT_TRUE(Succeeded(journal_.RecordCheck(kMorning + second, {held})));
    if (commits.Changed()) ++checksThatWrote;
  }
  EXPECT_EQ(checksThatWrote, 2);
  EXPECT_EQ(Query(file_, "SELECT connections, ended FROM connection_seen"), "1|0");
}

TEST_F(JournalTest, SteadyRowsAreBroughtUpToDateAFewAtATimeWithinTheRefresh) {
  std::vector<core::JournalRecord> open;
  const int rows = 3 * kLastSeenRefreshSeconds;
  for (int i = 0; i < rows; ++i) {
    open.push_back(
        Connection("app", "203.0.113.1", static_cast<uint16_t>(i), static_cast<uint32_t>(i)));
  }
  ASSERT_TRUE(Succeeded(journal_.RecordCheck(kMorning, open)));
  for (int second = 1; second <= kLastSeenRefreshSeconds * 3 / 2; ++second) {
    ASSERT_TRUE(Succeeded(journal_.RecordCheck(kMorning + second, open)));
    const std::string touched =
        Query(file_, "SELECT count(*) FROM connection_seen WHERE last_seen = '" +
                         UtcText(kMorning + second) + "'");
    // The rows spread over the seconds of the refresh: 3 each second.
    EXPECT_EQ(touched, "3") << second;
    EXPECT_EQ(Query(file_, "SELECT count(*) FROM connection_seen WHERE last_seen < '" +
                               UtcText(kMorning + second - kLastSeenRefreshSeconds) + "'"),
              "0")
        << second;
  }
}

TEST_F(JournalTest, AConnectionStillOpenAfterARestartIsNotCountedTwice) {
  const core::JournalRecord held = Connection("sshd", "198.51.100.9", 50022);
  ASSERT_TRUE(Succeeded(journal_.RecordCheck(kMorning, {held})));
  Journal again;
  ASSERT_TRUE(Succeeded(again.Open(file_, settings_)));
  // The last run's open rows are ended until a check sees them again.
  EXPECT_EQ(Query(file_, "SELECT ended FROM connection_seen"), "1");
  ASSERT_TRUE(Succeeded(again.RecordCheck(kMorning + 30, {held})));
  EXPECT_EQ(Query(file_, "SELECT count(*), connections, ended, last_seen FROM connection_seen"),
            "1|1|0|" + UtcText(kMorning + 30));
  // A new connection of the same process to the same endpoint counts.
  ASSERT_TRUE(Succeeded(
      again.RecordCheck(kMorning + 31, {held, Connection("sshd", "198.51.100.9", 50023)})));
  EXPECT_EQ(Query(file_, "SELECT connections FROM connection_seen"), "2");
}

TEST_F(JournalTest, AnEventCountsAConnectionOnceAndTheNextCheckEndsWhatItDoesNotSee) {
  const core::JournalRecord quick = Connection("dropper", "192.0.2.99", 41000, 4000);
  core::JournalRecord gone = quick;
  gone.ended = true;
  const core::JournalRecord lasting = Connection("dropper", "192.0.2.99", 41001, 4000);
  ASSERT_TRUE(Succeeded(journal_.RecordEvents(kMorning, {quick})));
  ASSERT_TRUE(Succeeded(journal_.RecordEvents(kMorning, {lasting, gone})));
  ASSERT_TRUE(Succeeded(journal_.RecordCheck(kMorning + 1, {lasting})));
  EXPECT_EQ(Query(file_, "SELECT seen_by, connections, ended FROM connection_seen"), "event|2|0");
  ASSERT_TRUE(Succeeded(journal_.RecordCheck(kMorning + 2, {})));
  EXPECT_EQ(Query(file_, "SELECT connections, ended, last_seen FROM connection_seen"),
            "2|1|" + UtcText(kMorning + 1));
}

TEST_F(JournalTest, AFirstContactIsToldOnceEverForAPairOfProgramAndEndpoint) {
  std::vector<core::JournalRecord> firsts;
  ASSERT_TRUE(Succeeded(journal_.RecordCheck(
      kMorning, {Connection("app", "203.0.113.1", 1), Connection("app", "203.0.113.2", 2)},
      &firsts)));
  ASSERT_EQ(firsts.size(), 2u);
  firsts.clear();
  // Another process of the same program, the same endpoints again, and a
  // new port of the same address: only the new endpoint is a first.
  ASSERT_TRUE(Succeeded(journal_.RecordCheck(
      kMorning + 1,
      {Connection("app", "203.0.113.1", 3, 77), Connection("app", "203.0.113.2", 2),
       Connection("app", "203.0.113.2", 4, 1000, 8443), Connection("other", "203.0.113.1", 5)},
      &firsts)));
  ASSERT_EQ(firsts.size(), 2u);
  EXPECT_EQ(firsts[0].remotePort, 8443);
  EXPECT_EQ(firsts[1].program, "other");
}

}  // namespace
}  // namespace kv::journal::test
