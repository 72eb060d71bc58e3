#include "journal/Schema.h"

#include "journal/Statement.h"

namespace kv::journal {
namespace {

constexpr const char* kTables = R"sql(
BEGIN IMMEDIATE;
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
-- The history's period and the pruning by age. It holds every column the
-- history groups and counts, so that a period is read from the index alone.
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
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = message != nullptr ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return false;
}

bool PrepareSchema(sqlite3* db, std::string* error) {
  const int version = UserVersion(db);
  if (version == kSchemaVersion) return true;
  if (version != 0) {
    *error = version < 0 ? std::string("cannot read the journal's version: ") + sqlite3_errmsg(db)
                         : "the journal is of another version (" + std::to_string(version) + ")";
    return false;
  }
  if (Execute(db, kTables, error)) return true;
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

}  // namespace kv::journal
