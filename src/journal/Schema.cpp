/*
 * Creates or upgrades the journal's tables in one immediate transaction, and rolls back on any
 * failure so the file stays as it was. PrepareSchema reads user_version first. An equal version
 * needs nothing; 0 gets every table and index; 1 drops its last_seen index, gains the summary
 * tables and spanning index, and has its summary built from its rows; any other version is
 * refused. Execute runs each script and reports SQLite's message.
 */
#include "journal/Schema.h"

#include "journal/Statement.h"
#include "journal/Summary.h"

namespace kv::journal {
namespace {

// What version 2 adds to version 1's connection_seen and pair_seen.
constexpr const char* kSummaryTables = R"sql(
CREATE INDEX connection_seen_first_seen ON connection_seen (first_seen);
CREATE INDEX connection_seen_open ON connection_seen (ended) WHERE ended = 0;
CREATE TABLE history_summary (
  level INTEGER NOT NULL,
  block INTEGER NOT NULL,
  program TEXT NOT NULL,
  remote_address TEXT NOT NULL,
  remote_port INTEGER NOT NULL,
  path TEXT NOT NULL,
  connections INTEGER NOT NULL,
  first_seen TEXT NOT NULL,
  last_seen TEXT NOT NULL,
  suspicious INTEGER NOT NULL,
  PRIMARY KEY (level, block, program, remote_address, remote_port, path)
) WITHOUT ROWID;
CREATE TABLE journal_state (
  name TEXT PRIMARY KEY,
  value INTEGER NOT NULL
) WITHOUT ROWID;
INSERT INTO journal_state (name, value) VALUES ('summary_folded_until', 0);
)sql";

// Version 1's tables; a new journal runs these before kSummaryTables, whose indexes name
// connection_seen.
constexpr const char* kTables = R"sql(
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
CREATE TABLE pair_seen (
  program TEXT NOT NULL,
  remote_address TEXT NOT NULL,
  remote_port INTEGER NOT NULL,
  first_seen TEXT NOT NULL,
  PRIMARY KEY (program, remote_address, remote_port)
) WITHOUT ROWID;
)sql";

// The index's condition is the text of kSpanningSql, shared with Summary.cpp, so rows written
// there are tested by the same expression.
std::string SpanningIndex() {
  return std::string(
             "CREATE INDEX connection_seen_spanning ON connection_seen (last_seen, first_seen, "
             "ended, program, remote_address, remote_port, path, connections, suspicious) WHERE ") +
         kSpanningSql;
}

int UserVersion(sqlite3* db) {
  Statement version;
  std::string ignored;
  if (!version.Prepare(db, "PRAGMA user_version", &ignored) || version.Step() != SQLITE_ROW) {
    return -1;
  }
  return static_cast<int>(version.Number(0));
}

}  // namespace

bool Execute(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  // SQLite's own message is taken when it gave one, else the connection's last error; sqlite3_free
  // on null does nothing.
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = message != nullptr ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return false;
}

bool PrepareSchema(sqlite3* db, std::string* error) {
  const int version = UserVersion(db);
  if (version == kSchemaVersion) return true;
  // A negative value means the version could not be read; a number such as 3 is reported as
  // "another version (3)".
  if (version != 0 && version != 1) {
    *error = version < 0 ? std::string("cannot read the journal's version: ") + sqlite3_errmsg(db)
                         : "the journal is of another version (" + std::to_string(version) + ")";
    return false;
  }
  const std::string version2 = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
  // The write lock is taken before the first statement, so the tables and the version stamp commit
  // or roll back together.
  bool done = Execute(db, "BEGIN IMMEDIATE", error);
  if (done && version == 0) {
    done = Execute(db, kTables, error) && Execute(db, kSummaryTables, error) &&
           Execute(db, SpanningIndex().c_str(), error);
  } else if (done) {
    // Version 1: its rows added up once. Its index on last_seen served
    // the history alone.
    std::string why;
    // Failures go to why first, so *error names the upgrade only when one of these steps failed.
    done = Execute(db, "DROP INDEX connection_seen_last_seen", &why) &&
           Execute(db, kSummaryTables, &why) && Execute(db, SpanningIndex().c_str(), &why) &&
           BuildSummary(db, &why);
    if (!done) *error = "cannot upgrade the journal to version 2 (its history's summary): " + why;
  }
  // The version is stamped last, in the same transaction: a failure before COMMIT leaves
  // user_version at 0 or 1, and the next open tries again.
  done = done && Execute(db, version2.c_str(), error) && Execute(db, "COMMIT", error);
  // ROLLBACK's result is ignored; *error already holds the first failure.
  if (!done) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return done;
}

}  // namespace kv::journal
