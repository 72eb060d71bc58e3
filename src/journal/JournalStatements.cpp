/*
 * Prepares, once per opened connection, every statement the journal's writes run, chained with &&
 * so the first failure stops the rest and leaves its message in *error. insert gives first_seen
 * and last_seen the same time (?1) and starts a row open with one connection. find picks a row by
 * program, endpoint, pid and process start; reopen, addConnections, touch and end then change it
 * by id. The summary's statements take their SQL from journal/Summary.h.
 */
#include "journal/JournalStatements.h"

#include "journal/Summary.h"

namespace kv::journal {

// BEGIN IMMEDIATE takes the write lock at once, so a write that cannot have it fails at its first
// change, not partway through. reopen sets connections to a total it is given, where
// addConnections adds to the count; both also set local_port and ended 0.
bool JournalStatements::Prepare(sqlite3* db, std::string* error) {
  // last_seen is never taken back: a clock set back leaves it as it was.
  return begin.Prepare(db, "BEGIN IMMEDIATE", error) && commit.Prepare(db, "COMMIT", error) &&
         rollback.Prepare(db, "ROLLBACK", error) &&
         insert.Prepare(db,
                        "INSERT INTO connection_seen (first_seen, last_seen, program, path, "
                        "sha256, pid, process_start, user, remote_address, remote_port, "
                        "local_port, direction, seen_by, ended, suspicious, connections) "
                        "VALUES (?1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 0, ?13, 1)",
                        error) &&
         find.Prepare(db,
                      "SELECT id, first_seen, last_seen, path, connections, local_port, "
                      "suspicious FROM connection_seen WHERE program = ?1 AND remote_address = ?2 "
                      "AND remote_port = ?3 AND pid = ?4 AND process_start = ?5",
                      error) &&
         reopen.Prepare(db,
                        "UPDATE connection_seen SET last_seen = ?1, ended = 0, suspicious = ?2, "
                        "connections = ?3, local_port = ?4 WHERE id = ?5",
                        error) &&
         outside.Prepare(db,
                         "SELECT first_seen, last_seen, program, remote_address, remote_port, "
                         "path, connections, suspicious, pid, process_start FROM connection_seen "
                         "WHERE id = ?1",
                         error) &&
         pair.Prepare(db,
                      "INSERT OR IGNORE INTO pair_seen (program, remote_address, remote_port, "
                      "first_seen) VALUES (?1, ?2, ?3, ?4)",
                      error) &&
         addConnections.Prepare(db,
                                "UPDATE connection_seen SET connections = connections + ?1, "
                                "last_seen = max(last_seen, ?2), local_port = ?3, ended = 0 "
                                "WHERE id = ?4",
                                error) &&
         touch.Prepare(db,
                       "UPDATE connection_seen SET last_seen = max(last_seen, ?1) WHERE id = ?2",
                       error) &&
         end.Prepare(db,
                     "UPDATE connection_seen SET last_seen = max(last_seen, ?1), ended = 1 WHERE "
                     "id = ?2",
                     error) &&
         summaryAdd.Prepare(db, kSummaryAddSql, error) && fold.Prepare(db, kFoldSql, error) &&
         readFolded.Prepare(db, kReadFoldedSql, error) &&
         writeFolded.Prepare(db, kWriteFoldedSql, error);
}

}  // namespace kv::journal
