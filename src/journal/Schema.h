#pragma once
// The journal's tables, as the file holds them (user_version 1).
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
//                            it.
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
//   direction       TEXT     "out" (this computer connected) or "in"
//   seen_by         TEXT     "event" (the kernel reported it as it was made)
//                            or "check" (a check found it open)
//   ended           INTEGER  1 once none of the row's connections is open
//   suspicious      INTEGER  1 when the program is on the intruder-tool list
//   connections     INTEGER  how many connections the process made to the
//                            endpoint: a beacon's 700 connections are one row
//                            with 700
//   UNIQUE (program, remote_address, remote_port, pid, process_start)
//   INDEX connection_seen_last_seen (last_seen, then the columns the
//   history groups and counts)
//
// pair_seen: when each program first talked to each remote endpoint (what
// makes a "new" mark and a first contact), kept while the pair has rows.
//   program, remote_address, remote_port  PRIMARY KEY
//   first_seen      TEXT     UTC, as above
//
// The file is made with auto_vacuum=INCREMENTAL (set before the first
// table: SQLite cannot turn it on later without a full VACUUM), so pruning
// gives pages back to the file system a few at a time.

#include <sqlite3.h>

#include <string>

namespace kv::journal {

inline constexpr int kSchemaVersion = 1;

// Makes the tables and indexes in an empty journal, or checks that an
// existing one is of this version. False and *error otherwise.
bool PrepareSchema(sqlite3* db, std::string* error);

// Runs sql (no result rows); false and *error when SQLite fails it.
bool Execute(sqlite3* db, const char* sql, std::string* error);

}  // namespace kv::journal
