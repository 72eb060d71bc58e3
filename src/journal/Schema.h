#pragma once
// The journal's tables, as the file holds them (user_version 2).
//
// connection_seen: one row per program, remote endpoint and process.
//   id              INTEGER PRIMARY KEY
//   first_seen      TEXT     UTC, ISO 8601 with "Z" ("2026-12-13T15:42:22Z"):
//                            when the first connection of the row was seen
//   last_seen       TEXT     UTC, the same form: when one was last seen open.
//                            While a connection stays open this is brought up
//                            to date at least every 5 minutes
//                            (kLastSeenRefreshSeconds: a steady connection
//                            costs the journal nothing in between); once the
//                            row ends it is the last check or event that saw
//                            it. It never goes back: a clock set back leaves
//                            it as it was until the clock passes it again.
//   program         TEXT     the name the program list shows, or a placeholder
//                            such as "(owner not visible)"
//   path            TEXT     the executable's path as shown; may be empty
//   sha256          TEXT     of the executable; empty when unknown
//   pid             INTEGER  the process
//   process_start   INTEGER  the process's start, which tells it from a later
//                            process given the same pid
//   user            TEXT     the process's user
//   remote_address  TEXT     "203.0.113.7", "2001:db8::1"
//   remote_port     INTEGER
//   local_port      INTEGER  of the last connection seen
//   direction       TEXT     "out" (this computer connected) or "in" (its
//                            local port is one this computer listens on, or
//                            the kernel told of it as accepted)
//   seen_by         TEXT     "event" (the kernel reported it as it was made)
//                            or "check" (a check found it open)
//   ended           INTEGER  1 once none of the row's connections is open
//   suspicious      INTEGER  1 when the program is on the intruder-tool list
//   connections     INTEGER  how many connections the process made to the
//                            endpoint: a beacon's 700 connections are one row
//                            with 700
//   UNIQUE (program, remote_address, remote_port, pid, process_start)
//   INDEX connection_seen_first_seen (first_seen): the history's rows of
//   part of a day, the export's, the pruning by age
//   INDEX connection_seen_spanning (last_seen, then the columns the history
//   adds up) of the rows first seen before the day they were last seen,
//   which a period that starts after their first day must still find
//   INDEX connection_seen_open of the rows not ended: those a restart ends,
//   and whose last_seen the history's summary may not have yet
//   INDEX connection_seen_odd (first_seen), only in a journal upgraded from
//   version 1 that held rows the summary leaves out (journal/Summary.h)
//
// pair_seen: when each program first talked to each remote endpoint (what
// makes a "new" mark and a first contact), kept while the pair has rows.
//   program, remote_address, remote_port  PRIMARY KEY
//   first_seen      TEXT     UTC, as above
//
// history_summary: the rows of connection_seen added up by program, remote
// endpoint, path and day of first_seen, and by blocks of days, kept in the
// transaction that writes the rows (journal/Summary.h).
//   level           INTEGER  0: one day; k: 2^k days
//   block           INTEGER  the day (days since 1970-01-01) >> level
//   program, remote_address, remote_port, path   as in connection_seen
//   connections     INTEGER  their sum over the rows
//   first_seen      TEXT     the first of the rows' first_seen
//   last_seen       TEXT     the last of their last_seen
//   suspicious      INTEGER  1 when one of the rows is
//   PRIMARY KEY (level, block, program, remote_address, remote_port, path)
//
// journal_state: name and value; "summary_folded_until", the day from which
// on the summary's levels above 0 hold nothing yet.
//
// Version 1 (no summary, an index on last_seen for the history) is
// upgraded in place when the writer opens it, in one transaction.
//
// The file is made with auto_vacuum=INCREMENTAL (set before the first
// table: SQLite cannot turn it on later without a full VACUUM), so pruning
// gives pages back to the file system a few at a time.

#include <sqlite3.h>

#include <string>

namespace kv::journal {

inline constexpr int kSchemaVersion = 2;

// Makes the tables and indexes in an empty journal, upgrades one of version
// 1 (building its summary from its rows), or checks that an existing one is
// of this version. False and *error otherwise: the file is then as it was.
bool PrepareSchema(sqlite3* db, std::string* error);

// Runs sql (no result rows); false and *error when SQLite fails it.
bool Execute(sqlite3* db, const char* sql, std::string* error);

}  // namespace kv::journal
