// The history adds up the lines of a period from the summary for its whole
// days and from connection_seen for the rest (journal/Summary.h,
// journal/History.cpp); the page asked for is cut before the "new" mark is
// looked up in pair_seen, so that mark costs one look-up a line shown. A
// journal of version 1 (not upgraded yet by the writer) is read as it was,
// every row of the period grouped.

#include "core/UtcTime.h"
#include "journal/History.h"
#include "journal/Journal.h"
#include "journal/Schema.h"
#include "journal/Statement.h"

namespace kv::journal {
namespace {

// Builds a JournalRow from the current row of a statement whose columns come in RowsOf's order: 0
// and 1 the times as text, 2 to 15 the record. Any direction text but "in" is read as outgoing,
// and any seen_by but "event" as a check.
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

// The period and the filter of query, as the history's SQL takes them.
void BindPeriod(Statement& statement, const core::HistoryQuery& query, const HistoryPlan& plan) {
  // ?1 and ?2 are the period, ?6 and ?7 come from the plan. ?8 and ?9 are bound only when the plan
  // has whole days, and ?5 only with a filter. The page's ?3 and ?4 are left to History, so
  // HistoryRows, binding only this, leaves them unbound.
  statement.Bind(1, plan.from).Bind(2, plan.to).Bind(6, plan.lagged).Bind(7, plan.rowsFrom);
  if (plan.wholeDays) statement.Bind(8, plan.wholeFrom).Bind(9, plan.wholeTo);
  if (!query.filter.empty()) statement.Bind(5, LikePattern(query.filter));
}

// A read transaction: the summary's state and its lines as of one moment,
// whatever the writer commits meanwhile.
class Snapshot {
 public:
  // A deferred BEGIN takes no lock until the first read; from then on every statement of this
  // connection reads one state of the file. When the journal is not open or BEGIN fails, nothing
  // is begun and the destructor does nothing.
  explicit Snapshot(sqlite3* db) : db_(db) {
    std::string ignored;
    open_ = db_ != nullptr && Execute(db_, "BEGIN", &ignored);
  }
  ~Snapshot() {
    // The COMMIT of a transaction that only read just ends it; its result is not looked at.
    if (open_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

 private:
  sqlite3* db_;
  bool open_ = false;
};

}  // namespace

// Below user_version 2 there is no summary: the plan is made with folded-until 0 and no odd index.
// From 2 on, one row gives both the day summary_folded_until holds and whether the
// connection_seen_odd index exists. A journal_state without that row is a failure.
platform::Status Journal::Plan(const core::HistoryQuery& query, bool* summary, HistoryPlan* plan) {
  Statement version, folded, odd;
  if (platform::Status ready = PrepareRead("PRAGMA user_version", &version); !ready) return ready;
  if (version.Step() != SQLITE_ROW) return Failure("cannot read the journal");
  *summary = version.Number(0) >= 2;
  if (!*summary) {
    *plan = PlanHistory(query, 0, false);
    return {};
  }
  if (platform::Status ready = PrepareRead(
          "SELECT value, EXISTS (SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = "
          "'connection_seen_odd') FROM journal_state WHERE name = 'summary_folded_until'",
          &folded);
      !ready) {
    return ready;
  }
  if (folded.Step() != SQLITE_ROW) return Failure("cannot read the journal's summary state");
  *plan = PlanHistory(query, folded.Number(0), folded.Number(1) != 0);
  return {};
}

platform::Status Journal::History(const core::HistoryQuery& query,
                                  std::vector<core::HistoryGroup>* groups) {
  groups->clear();
  // Begun before Plan, so the folded-until day Plan reads and the summary lines the query adds up
  // come from the same commit of the writer.
  Snapshot snapshot(db_);
  bool summary = false;
  HistoryPlan plan;
  if (platform::Status planned = Plan(query, &summary, &plan); !planned) return planned;
  const bool filtered = !query.filter.empty();
  Statement statement;
  if (platform::Status ready = PrepareRead(
          summary ? HistorySql(plan, filtered) : PlainHistorySql(filtered, true), &statement);
      !ready) {
    return ready;
  }
  BindPeriod(statement, query, plan);
  // Only the page query binds the page's size and offset.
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
  // A step that is neither a row nor the end fails the call, and groups keeps the lines read
  // before it.
  if (step != SQLITE_DONE) return Failure("cannot read the journal");
  return {};
}

// The same plan under a snapshot of its own, so the text is what History would run at that moment;
// nothing is bound here, the caller fills the parameters from plan.
platform::Status Journal::HistoryText(const core::HistoryQuery& query, std::string* sql,
                                      HistoryPlan* plan) {
  Snapshot snapshot(db_);
  bool summary = false;
  if (platform::Status planned = Plan(query, &summary, plan); !planned) return planned;
  const bool filtered = !query.filter.empty();
  *sql = summary ? HistorySql(*plan, filtered) : PlainHistorySql(filtered, true);
  return {};
}

// The period and plan as in History, but the rows' SQL gives connection_seen rows in RowsOf's
// column order, and all of them, with no page.
platform::Status Journal::HistoryRows(const core::HistoryQuery& query,
                                      std::vector<core::JournalRow>* rows) {
  rows->clear();
  Snapshot snapshot(db_);
  bool summary = false;
  HistoryPlan plan;
  if (platform::Status planned = Plan(query, &summary, &plan); !planned) return planned;
  const bool filtered = !query.filter.empty();
  Statement statement;
  if (platform::Status ready = PrepareRead(
          summary ? HistoryRowsSql(plan, filtered) : PlainHistoryRowsSql(filtered), &statement);
      !ready) {
    return ready;
  }
  BindPeriod(statement, query, plan);
  return ReadRows(statement, rows);
}

// One statement reads one state of the file by itself, so no Snapshot is needed. An empty program
// or address matches every row through ?1 = '' and ?2 = ''. Rows with the same first_seen come out
// in id order.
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
  // A closed journal fails before statement is touched.
  if (db_ == nullptr) return platform::Status::Failure("the journal is not open");
  std::string error;
  if (!statement->Prepare(db_, sql, &error)) {
    // SQLite's own message is kept after the prefix.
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
