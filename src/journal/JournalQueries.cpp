// The history groups the rows of a period by program and remote endpoint
// over the covering last_seen index (journal/History.cpp); the page asked for is cut before the
// "new" mark is looked up in pair_seen, so that mark costs one look-up a line shown.

#include "core/UtcTime.h"
#include "journal/History.h"
#include "journal/Journal.h"
#include "journal/Statement.h"

namespace kv::journal {
namespace {

core::JournalRow RowOf(const Statement& s) {
  core::JournalRow row;
  row.firstSeen = s.Text(0);
  row.lastSeen = s.Text(1);
  core::JournalRecord& r = row.record;
  r.program = s.Text(2);
  r.path = s.Text(3);
  r.sha256 = s.Text(4);
  r.pid = static_cast<uint32_t>(s.Number(5));
  r.processStart = static_cast<uint64_t>(s.Number(6));
  r.user = s.Text(7);
  r.remoteAddress = s.Text(8);
  r.remotePort = static_cast<uint16_t>(s.Number(9));
  r.localPort = static_cast<uint16_t>(s.Number(10));
  r.direction = s.Text(11) == "in" ? core::Direction::Incoming : core::Direction::Outgoing;
  row.seenBy = s.Text(12) == "event" ? core::JournalSource::Event : core::JournalSource::Check;
  row.ended = s.Number(13) != 0;
  r.suspicious = s.Number(14) != 0;
  row.connections = s.Number(15);
  return row;
}

// The period and the filter of query, as HistorySql and HistoryRowsSql take them.
void BindPeriod(Statement& statement, const core::HistoryQuery& query) {
  statement.Bind(1, core::UtcText(query.from))
      .Bind(2, core::UtcText(query.to))
      .Bind(6, core::UtcText(query.from - kLastSeenRefreshSeconds));
  if (!query.filter.empty()) statement.Bind(5, LikePattern(query.filter));
}

}  // namespace

platform::Status Journal::History(const core::HistoryQuery& query,
                                  std::vector<core::HistoryGroup>* groups) {
  groups->clear();
  Statement statement;
  if (platform::Status ready = PrepareRead(HistorySql(!query.filter.empty()), &statement); !ready) {
    return ready;
  }
  BindPeriod(statement, query);
  statement.Bind(3, query.limit).Bind(4, query.offset);
  int step;
  while ((step = statement.Step()) == SQLITE_ROW) {
    core::HistoryGroup group;
    group.program = statement.Text(0);
    group.remoteAddress = statement.Text(1);
    group.remotePort = static_cast<uint16_t>(statement.Number(2));
    group.connections = statement.Number(3);
    group.firstSeen = statement.Text(4);
    group.lastSeen = statement.Text(5);
    group.suspicious = statement.Number(6) != 0;
    group.isNew = statement.Number(7) != 0;
    groups->push_back(std::move(group));
  }
  if (step != SQLITE_DONE) return Failure("cannot read the journal");
  return {};
}

platform::Status Journal::HistoryRows(const core::HistoryQuery& query,
                                      std::vector<core::JournalRow>* rows) {
  rows->clear();
  Statement statement;
  if (platform::Status ready = PrepareRead(HistoryRowsSql(!query.filter.empty()), &statement);
      !ready) {
    return ready;
  }
  BindPeriod(statement, query);
  return ReadRows(statement, rows);
}

platform::Status Journal::RowsOf(const std::string& program, const std::string& remoteAddress,
                                 std::vector<core::JournalRow>* rows) {
  rows->clear();
  Statement statement;
  if (platform::Status ready = PrepareRead(
          "SELECT first_seen, last_seen, program, path, sha256, pid, process_start, user, "
          "remote_address, remote_port, local_port, direction, seen_by, ended, suspicious, "
          "connections FROM connection_seen WHERE (?1 = '' OR program = ?1) AND (?2 = '' OR "
          "remote_address = ?2) ORDER BY first_seen, id",
          &statement);
      !ready) {
    return ready;
  }
  statement.Bind(1, program).Bind(2, remoteAddress);
  return ReadRows(statement, rows);
}

platform::Status Journal::PrepareRead(const std::string& sql, Statement* statement) {
  if (db_ == nullptr) return platform::Status::Failure("the journal is not open");
  std::string error;
  if (!statement->Prepare(db_, sql, &error)) {
    return platform::Status::Failure("cannot read the journal: " + error);
  }
  return {};
}

platform::Status Journal::ReadRows(Statement& statement, std::vector<core::JournalRow>* rows) {
  int step;
  while ((step = statement.Step()) == SQLITE_ROW) rows->push_back(RowOf(statement));
  if (step != SQLITE_DONE) return Failure("cannot read the journal");
  return {};
}

}  // namespace kv::journal
