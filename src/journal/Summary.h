#pragma once
// The history's summary (table history_summary, journal/Schema.h): the rows
// of connection_seen added up per program, remote endpoint and path, by the
// UTC day of their first_seen, so that a period of a million rows is read
// from a few tens of thousands of sums.
//
// A row belongs to the day its first_seen names, and stays there: first_seen
// never changes, and the sums it adds to (connections, the smallest
// first_seen, the largest last_seen, suspicious) only grow as the row is
// written again, so the writer keeps them in the same transaction as the row
// without ever reading them back. Only a row removed (Prune) takes its sums
// back, and then the days it was in are added up again from the rows.
//
// One write leaves the summary behind: the refresh of an open row's
// last_seen (every kLastSeenRefreshSeconds), which would otherwise cost
// every steady connection a write in each level. A row's last_seen is
// summed when it is made, seen again, counts a new connection and ends
// (Journal::Open sums those a previous run left open before it ends them);
// in between, the history takes the larger of the summary's last_seen and
// that of the open rows themselves (index connection_seen_open).
//
// Level 0 holds one day each, and is kept current by every write. Level k
// (1 to kSummaryLevels - 1) holds blocks of 2^k days, block b the days
// b * 2^k to (b + 1) * 2^k - 1, but only the days before the one the state
// "summary_folded_until" names: the days before today are folded into them
// once, by the first write of a later day, so that a check of 10,000 new
// connections writes one level, not seven. A period is read from at most
// two blocks a level.
//
// Rows whose first_seen is not a UTC text as the journal writes it, or whose
// last_seen is before their first_seen (a clock set back, before last_seen
// was kept from going back), are left out of the summary: the history reads
// them from connection_seen (index connection_seen_odd, made only in a
// journal that held such rows when it was upgraded).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/History.h"

struct sqlite3;

namespace kv::journal {

inline constexpr int kSummaryLevels = 7;  // blocks of 1, 2, 4 ... 64 days
inline constexpr int64_t kDaySeconds = 86400;

// The day (since 1970-01-01) a row with these first and last sightings is
// summed under, when it is summed at all (see above); false when it is not.
bool SummaryDay(std::string_view firstSeen, std::string_view lastSeen, int64_t* day);

// The same test in SQL, over connection_seen's columns first_seen and
// last_seen, and the day it sums a row under.
extern const char* const kInSummarySql;
extern const char* const kSummaryDaySql;

// The rows of connection_seen first seen on a day before that of their last
// sighting: of the rows the summary holds, the only ones seen in a period
// that began after their first day. Index connection_seen_spanning holds
// them; the history reads the other rows first seen before its period from
// connection_seen_odd.
extern const char* const kSpanningSql;

// Adds the changes of one transaction up per summary line, then writes them.
class SummaryChanges {
 public:
  // A row of program, remoteAddress, remotePort and path, first seen at
  // firstSeen (seconds), whose connections grew by connections and which was
  // seen until lastSeen (a UTC text), suspicious or not.
  void Add(std::string_view program, std::string_view remoteAddress, uint16_t remotePort,
           std::string_view path, int64_t firstSeen, int64_t connections,
           const std::string& lastSeen, bool suspicious);
  bool Empty() const { return lines_.empty(); }
  void Clear() { lines_.clear(); }

  struct Key {
    std::string program, remoteAddress, path;
    uint16_t remotePort = 0;
    int64_t day = 0;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const;
  };
  struct Sums {
    int64_t connections = 0;
    int64_t firstSeen = 0;  // seconds
    std::string lastSeen;
    bool suspicious = false;
  };
  const std::unordered_map<Key, Sums, KeyHash>& Lines() const { return lines_; }

 private:
  std::unordered_map<Key, Sums, KeyHash> lines_;
};

// The blocks of one level a period reads: first to last, both included.
struct SummaryBlocks {
  int level = 0;
  int64_t first = 0;
  int64_t last = 0;
};

// How Journal::History reads a period: whole days from the summary, the rest
// from connection_seen.
struct HistoryPlan {
  // The texts of the period's SQL parameters: ?1 from, ?2 to, ?6 from less
  // kLastSeenRefreshSeconds, ?7 the start of the day of ?6 (rows first seen
  // before it are read from connection_seen_spanning), ?8 and ?9 the start
  // of the first whole day and of the day after the last (wholeDays only).
  std::string from, to, lagged, rowsFrom, wholeFrom, wholeTo;
  bool wholeDays = false;
  std::vector<SummaryBlocks> blocks;
  bool oddRows = false;  // connection_seen_odd is there
};

// The plan for query over a summary folded up to the day foldedUntil.
HistoryPlan PlanHistory(const core::HistoryQuery& query, int64_t foldedUntil, bool oddRows);

struct JournalStatements;

// Writes changes into the summary (in the caller's transaction), once the
// days before foldDay are folded into the upper levels. False and *error
// when SQLite fails.
bool WriteSummary(sqlite3* db, JournalStatements& statements, const SummaryChanges& changes,
                  int64_t foldDay, std::string* error);

// Adds up again, from connection_seen, every summary line of the days
// firstDay to lastDay and of the blocks that hold them, in the caller's
// transaction: after rows were removed.
bool RebuildSummary(sqlite3* db, int64_t firstDay, int64_t lastDay, std::string* error);

// Makes the summary of an existing journal's rows (the upgrade), in the
// caller's transaction, every day folded; and connection_seen_odd when some
// rows are left out of it.
bool BuildSummary(sqlite3* db, std::string* error);

// Ends the rows a previous run left open (ended = 0), once their last_seen is
// in the summary, in a transaction of its own.
bool EndOpenRows(sqlite3* db, std::string* error);

// The SQL that prepares JournalStatements' summary statements.
extern const char* const kSummaryAddSql;
extern const char* const kFoldSql;
extern const char* const kReadFoldedSql;
extern const char* const kWriteFoldedSql;

}  // namespace kv::journal
