#pragma once
// The journal: what connected, when and how often, kept in an SQLite file
// (tables in journal/Schema.h) so that it outlives the window.
//
// One Journal is one connection to the file, used by one thread at a time:
// the writer thread (journal/JournalWriter.h) owns the one that writes; a
// history window opens one of its own to read (WAL lets it read while the
// writer writes, and never makes it wait).
//
// Writes are cheap: each check writes only what changed, in one
// transaction, with statements prepared once. The journal keeps in memory
// the rows whose connections are open: a connection that stays open costs
// nothing but a last_seen brought up to date every few minutes
// (kLastSeenRefreshSeconds); a check that changed nothing writes nothing.
//
// Durability: WAL with synchronous=NORMAL. A commit is in the WAL file once
// it returns; a killed program loses nothing committed (the system still
// holds what it wrote) and the file is never left damaged. Only a power cut
// or a system crash can take back the last commits before the next
// checkpoint, and then the journal opens whole as of an earlier check.
// FULL would add a disk flush to every check, once a second, for that
// alone.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/History.h"
#include "core/JournalRecord.h"
#include "core/JournalSettings.h"
#include "journal/OpenRows.h"
#include "journal/Summary.h"
#include "platform/Status.h"

struct sqlite3;

namespace kv::journal {

class Statement;
struct JournalStatements;

// The journal's file name in its directory (platform::JournalDirectory).
inline constexpr const char* kJournalFileName = "journal.sqlite";

// How far last_seen of a row whose connections stay open may lag behind,
// in seconds: each open row is brought up to date once in this time, at a
// second of its own, so that 10,000 steady connections cost some 33 small
// updates a second, never 10,000 at once.
inline constexpr int64_t kLastSeenRefreshSeconds = 300;

class Journal {
 public:
  Journal();
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Opens the journal where the user keeps it (platform::JournalDirectory),
  // after checking the directory and the file (a regular file of the user's,
  // not a link, closed to others; made when missing), and the companion
  // files SQLite opens by name beside it. A failure says why.
  platform::Status OpenUsersJournal(const core::JournalSettings& settings);

  // Opens (or makes) the journal file at path, as it is: the caller has
  // checked it. Rows a previous run left open are marked ended (the program
  // stopped seeing them); a check that sees them again opens them again.
  platform::Status Open(const std::string& path, const core::JournalSettings& settings);
  // Opens the user's journal, checked as OpenUsersJournal checks it, only to
  // read it (RowsOf, History) beside the program's writer: nothing in it is
  // changed, rows left open stay open. A journal not made yet is a failure.
  platform::Status OpenUsersJournalToRead();
  // Opens the journal at path only to read, as it is: the caller has checked
  // it.
  platform::Status OpenToRead(const std::string& path);
  bool IsOpen() const { return db_ != nullptr; }
  const std::string& Path() const { return path_; }

  // A check at `at` (seconds since 1970 UTC) found records open: every
  // connection it saw, one record each. In one transaction: new rows, rows
  // with a new connection (a local port the last check did not see), rows
  // that ended (none of their connections open any more), last_seen of
  // open rows due for it. *firstContacts (when given) gets the records whose
  // program talked to their remote endpoint for the first time ever.
  // A failure leaves the file as it was and the next call writes all again.
  platform::Status RecordCheck(int64_t at, const std::vector<core::JournalRecord>& records,
                               std::vector<core::JournalRecord>* firstContacts = nullptr);

  // Kernel events at `at`: each record a connection made (counted at once,
  // its row seen_by "event" when new), or one that ended (record.ended).
  // The next check does not count again a connection an event counted.
  platform::Status RecordEvents(int64_t at, const std::vector<core::JournalRecord>& records,
                                std::vector<core::JournalRecord>* firstContacts = nullptr);

  // Removes rows last seen longer ago than the settings' days before now,
  // then the oldest rows while the file's used pages pass its size, and
  // gives the freed pages back (incremental vacuum).
  platform::Status Prune(int64_t now);

  // Pairs of program and remote endpoint seen in the period, newest last
  // seen first, one page (core/History.h).
  platform::Status History(const core::HistoryQuery& query,
                           std::vector<core::HistoryGroup>* groups);

  // The SQL History runs for query and the plan whose texts fill its
  // parameters (journal/History.h): what the benchmark hands the sqlite3
  // tool.
  platform::Status HistoryText(const core::HistoryQuery& query, std::string* sql,
                               HistoryPlan* plan);

  // Every row behind the lines History gives for query (all its pages),
  // oldest first: what the history window exports.
  platform::Status HistoryRows(const core::HistoryQuery& query,
                               std::vector<core::JournalRow>* rows);

  // Every row of a program (when not empty) with a remote address (when not
  // empty), oldest first: what an evidence bundle's journal.csv holds.
  platform::Status RowsOf(const std::string& program, const std::string& remoteAddress,
                          std::vector<core::JournalRow>* rows);

  // Bytes of the file in use (pages not free).
  int64_t UsedBytes();

 private:
  platform::Status Failure(const std::string& what);
  // Closes what is open and opens the file at path with flags (SQLite's
  // open flags), never through a link.
  platform::Status OpenFile(const std::string& path, int flags);
  // statement prepared from sql, to read; a failure when the journal is not
  // open or sql cannot be prepared.
  platform::Status PrepareRead(const std::string& sql, Statement* statement);
  // Every row statement gives, its columns in RowsOf's order.
  platform::Status ReadRows(Statement& statement, std::vector<core::JournalRow>* rows);
  platform::Status Write(int64_t at, const std::vector<core::JournalRecord>& records,
                         core::JournalSource source,
                         std::vector<core::JournalRecord>* firstContacts);
  // A row not open: made, or (seen again) written anew. row gets its id and
  // what the summary needs of it.
  bool Insert(const std::string& at, int64_t atSeconds, const core::JournalRecord& record,
              core::JournalSource source, OpenRow* row, bool* firstContact);
  bool SeenAgain(const std::string& at, const core::JournalRecord& record, OpenRow* row);
  // Runs statement, a write of an open row: its connections grew by
  // connections, its last_seen became lastSeen (seconds) unless it was
  // later. Added to the summary's changes when the summary lacks it.
  bool Summed(Statement& statement, const RowKey& key, OpenRow& row, int64_t connections,
              int64_t lastSeen);
  bool SumOutsideRows();
  // The plan of query's period over this journal's summary, in the read
  // transaction the caller has begun; false without a summary (version 1).
  platform::Status Plan(const core::HistoryQuery& query, bool* summary, HistoryPlan* plan);

  sqlite3* db_ = nullptr;
  std::string path_;
  core::JournalSettings settings_;
  std::unique_ptr<JournalStatements> statements_;
  std::unique_ptr<OpenRows> open_;
  // The summary's changes of the running write, and the rows it left out
  // that were written (journal/Summary.h).
  SummaryChanges summary_;
  std::vector<int64_t> outside_;
  // Pairs of program and endpoint known to have their first sighting in
  // pair_seen: those of this run, as far as kMostKnownPairs; and those the
  // running write gave one.
  static constexpr size_t kMostKnownPairs = 100000;
  std::unordered_set<std::string> knownPairs_, newPairs_;
};

}  // namespace kv::journal
