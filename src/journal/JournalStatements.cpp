#include "journal/JournalStatements.h"

namespace kv::journal {

bool JournalStatements::Prepare(sqlite3* db, std::string* error) {
  // After a restart a check finds rows of the last run again: the same
  // connection (same local port) is not counted twice.
  return begin.Prepare(db, "BEGIN IMMEDIATE", error) && commit.Prepare(db, "COMMIT", error) &&
         rollback.Prepare(db, "ROLLBACK", error) &&
         insert.Prepare(db,
                        "INSERT INTO connection_seen (first_seen, last_seen, program, path, "
                        "sha256, pid, process_start, user, remote_address, remote_port, "
                        "local_port, direction, seen_by, ended, suspicious, connections) "
                        "VALUES (?1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 0, ?13, 1) "
                        "ON CONFLICT (program, remote_address, remote_port, pid, process_start) "
                        "DO UPDATE SET last_seen = excluded.last_seen, ended = 0, "
                        "suspicious = max(suspicious, excluded.suspicious), "
                        "connections = connections + (local_port <> excluded.local_port), "
                        "local_port = excluded.local_port RETURNING id",
                        error) &&
         pair.Prepare(db,
                      "INSERT OR IGNORE INTO pair_seen (program, remote_address, remote_port, "
                      "first_seen) VALUES (?1, ?2, ?3, ?4)",
                      error) &&
         addConnections.Prepare(db,
                                "UPDATE connection_seen SET connections = connections + ?1, "
                                "last_seen = ?2, local_port = ?3, ended = 0 WHERE id = ?4",
                                error) &&
         touch.Prepare(db, "UPDATE connection_seen SET last_seen = ?1 WHERE id = ?2", error) &&
         end.Prepare(db, "UPDATE connection_seen SET last_seen = ?1, ended = 1 WHERE id = ?2",
                     error);
}

}  // namespace kv::journal
