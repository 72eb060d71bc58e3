/*
 * Keeps history_summary, which adds connection_seen's rows up per program, endpoint, path and day
 * of first_seen at level 0, and per block of 2^k days above it. Days below summary_folded_until
 * are held at every level; later days are held at level 0 only, until WriteSummary folds them up.
 * SummaryChanges gathers the changed rows in memory, and WriteSummary folds any newly closed days
 * before it merges those lines. RebuildSummary and BuildSummary recompute the summary from
 * connection_seen, and PlanHistory splits a period into the fewest blocks the folding allows.
 */
#include "journal/Summary.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "core/UtcTime.h"
#include "journal/Journal.h"
#include "journal/JournalStatements.h"
#include "journal/Schema.h"
#include "journal/Statement.h"

namespace kv::journal {

// A row is summed only if its first_seen is not before 1970, survives a round trip through
// strftime unchanged, and is not after its last_seen. coalesce turns a NULL result into 0, so such
// a row is left out; SummaryDay makes the same test in C++.
const char* const kInSummarySql =
    "coalesce(first_seen >= '1970-01-01T00:00:00Z' AND last_seen >= first_seen AND "
    "strftime('%Y-%m-%dT%H:%M:%SZ', strftime('%s', first_seen), 'unixepoch') = first_seen, 0)";

// Whole days since 1970: "1970-01-02T00:00:01Z" is 86401 seconds, day 1. The division floors
// because kInSummarySql keeps out rows before 1970.
const char* const kSummaryDaySql = "CAST(strftime('%s', first_seen) AS INTEGER) / 86400";

// For rows the summary holds: first seen before the day of their last
// sighting. One function call: it is tested on every row written.
const char* const kSpanningSql = "first_seen < substr(last_seen, 1, 10)";

// A macro rather than a constant, so it can be pasted between string literals at compile time.
#define KV_SUMMARY_COLUMNS                                                                         \
  "level, block, program, remote_address, remote_port, path, connections, first_seen, last_seen, " \
  "suspicious"
// How a summary line already there takes more.
#define KV_SUMMARY_MERGE                                                                       \
  " ON CONFLICT DO UPDATE SET connections = connections + excluded.connections, first_seen = " \
  "min(first_seen, excluded.first_seen), last_seen = max(last_seen, excluded.last_seen), "     \
  "suspicious = max(suspicious, excluded.suspicious)"

// ?1 is the level and ?2 the block; the rest are the line's values, merged into an existing line
// as KV_SUMMARY_MERGE says.
const char* const kSummaryAddSql =
    "INSERT INTO history_summary (" KV_SUMMARY_COLUMNS
    ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)" KV_SUMMARY_MERGE;

// The days ?2 to ?3 of level 0 added to the blocks of level ?1 that hold them.
const char* const kFoldSql =
    "INSERT INTO history_summary (" KV_SUMMARY_COLUMNS
    ") SELECT ?1, block >> ?1, program, remote_address, remote_port, path, sum(connections), "
    "min(first_seen), max(last_seen), max(suspicious) FROM history_summary WHERE level = 0 AND "
    "block BETWEEN ?2 AND ?3 GROUP BY block >> ?1, program, remote_address, remote_port, "
    "path" KV_SUMMARY_MERGE;

const char* const kReadFoldedSql =
    "SELECT value FROM journal_state WHERE name = 'summary_folded_until'";
const char* const kWriteFoldedSql =
    "UPDATE journal_state SET value = ?1 WHERE name = 'summary_folded_until'";

namespace {

// Rounds toward negative infinity: FloorDiv(-1, 86400) is -1 where -1 / 86400 is 0, so a time just
// before 1970 falls on day -1.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Resets even on failure so the statement can run again; only SQLITE_DONE counts, so a step that
// yields a row is a failure.
bool Run(Statement& statement) {
  const bool done = statement.Step() == SQLITE_DONE;
  statement.Reset();
  return done;
}

bool Fail(sqlite3* db, std::string* error) {
  *error = sqlite3_errmsg(db);
  return false;
}

// The state row is inserted with the summary tables, so its absence is an error and not taken as
// 0.
bool ReadFolded(sqlite3* db, Statement& read, int64_t* foldedUntil, std::string* error) {
  const bool found = read.Step() == SQLITE_ROW;
  if (found) *foldedUntil = read.Number(0);
  read.Reset();
  if (!found) *error = std::string("no summary state: ") + sqlite3_errmsg(db);
  return found;
}

// Level 0's days first to last (below until only) added up, level by level,
// into the blocks above, which must not hold them yet: each block of level k
// the sum of the two of level k - 1 under it.
bool SumUpwards(sqlite3* db, int64_t first, int64_t last, int64_t until, std::string* error) {
  // Plain INSERT, no merge: a block already present makes the step fail.
  Statement sum;
  if (!sum.Prepare(db,
                   "INSERT INTO history_summary (" KV_SUMMARY_COLUMNS
                   ") SELECT ?1, block >> 1, program, remote_address, remote_port, path, "
                   "sum(connections), min(first_seen), max(last_seen), max(suspicious) FROM "
                   "history_summary WHERE level = ?1 - 1 AND block BETWEEN ?2 AND ?3 AND (?1 > 1 "
                   "OR block < ?4) GROUP BY block >> 1, program, remote_address, remote_port, path",
                   error)) {
    return false;
  }
  for (int level = 1; level < kSummaryLevels; ++level) {
    // The range is widened to whole pairs: with first 5 and last 9, level 1 reads days 4 to 9, and
    // level 2 reads level-1 blocks 2 to 5.
    const int64_t from = (first >> level) << 1;
    const int64_t to = ((last >> level) << 1) + 1;
    if (!Run(sum.Bind(1, int64_t{level}).Bind(2, from).Bind(3, to).Bind(4, until))) {
      return Fail(db, error);
    }
  }
  return true;
}

}  // namespace

// parsing must succeed and the time must not be before 1970. UtcText must write back exactly
// firstSeen, which rejects other spellings of the same instant. lastSeen is compared as text, and
// for this fixed-width form text order is time order.
bool SummaryDay(std::string_view firstSeen, std::string_view lastSeen, int64_t* day) {
  int64_t seconds = 0;
  if (!core::ParseUtcText(firstSeen, &seconds) || seconds < 0 || lastSeen < firstSeen ||
      core::UtcText(seconds) != firstSeen) {
    return false;
  }
  *day = seconds / kDaySeconds;
  return true;
}

// Mixes the field hashes the same way RowKeyHash::Hash does; the day goes in as its size_t bits.
size_t SummaryChanges::KeyHash::operator()(const Key& key) const {
  size_t hash = std::hash<std::string>()(key.program);
  const auto mix = [&hash](size_t value) {
    hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  };
  mix(std::hash<std::string>()(key.remoteAddress));
  mix(std::hash<std::string>()(key.path));
  mix(key.remotePort);
  mix(static_cast<size_t>(key.day));
  return hash;
}

void SummaryChanges::Add(std::string_view program, std::string_view remoteAddress,
                         uint16_t remotePort, std::string_view path, int64_t firstSeen,
                         int64_t connections, const std::string& lastSeen, bool suspicious) {
  // Two rows of one program, endpoint and path, first seen at 10:00 and 18:00 of the same day,
  // share a key and become one line.
  Key key{std::string(program), std::string(remoteAddress), std::string(path), remotePort,
          firstSeen / kDaySeconds};
  // try_emplace makes a Sums only for a new key, which takes the values as given.
  auto [line, added] = lines_.try_emplace(std::move(key));
  Sums& sums = line->second;
  if (added) {
    sums = {connections, firstSeen, lastSeen, suspicious};
    return;
  }
  sums.connections += connections;
  sums.firstSeen = std::min(sums.firstSeen, firstSeen);
  // The strings compare as text, which orders UtcText's fixed form by time.
  if (lastSeen > sums.lastSeen) sums.lastSeen = lastSeen;
  sums.suspicious = sums.suspicious || suspicious;
}

// Days from the stored mark up to foldDay - 1 are folded into every upper level, and the mark
// moves to foldDay, before any line is written. A line of such a day is then added at every level
// itself.
bool WriteSummary(sqlite3* db, JournalStatements& statements, const SummaryChanges& changes,
                  int64_t foldDay, std::string* error) {
  int64_t folded = 0;
  if (!ReadFolded(db, statements.readFolded, &folded, error)) return false;
  if (foldDay > folded) {
    for (int level = 1; level < kSummaryLevels; ++level) {
      if (!Run(statements.fold.Bind(1, int64_t{level}).Bind(2, folded).Bind(3, foldDay - 1))) {
        return Fail(db, error);
      }
    }
    if (!Run(statements.writeFolded.Bind(1, foldDay))) return Fail(db, error);
    folded = foldDay;
  }
  Statement& add = statements.summaryAdd;
  // Lines sharing a first_seen reuse its text. It is bound with BindKept, so it stays unchanged
  // until the statement is reset at the end of the line.
  int64_t textOf = -1;
  std::string firstSeen;
  for (const auto& [key, sums] : changes.Lines()) {
    if (sums.firstSeen != textOf) {
      textOf = sums.firstSeen;
      firstSeen = core::UtcText(textOf);
    }
    add.BindKept(3, key.program)
        .BindKept(4, key.remoteAddress)
        .Bind(5, int64_t{key.remotePort})
        .BindKept(6, key.path)
        .Bind(7, sums.connections)
        .BindKept(8, firstSeen)
        .BindKept(9, sums.lastSeen)
        .Bind(10, int64_t{sums.suspicious ? 1 : 0});
    // Today's day in level 0 alone; a day already folded in every level.
    const int levels = key.day < folded ? kSummaryLevels : 1;
    // Only level and block change between levels, and sqlite3_reset keeps the other bindings. Day
    // 20000 goes to level 3 as block 2500.
    for (int level = 0; level < levels; ++level) {
      add.Bind(1, int64_t{level}).Bind(2, key.day >> level);
      const bool done = add.Step() == SQLITE_DONE;
      sqlite3_reset(add.Raw());
      if (!done) {
        // Clears the bindings, so no kept text pointer outlives this call.
        add.Reset();
        return Fail(db, error);
      }
    }
    add.Reset();
  }
  return true;
}

// Clears each level's blocks holding firstDay to lastDay, refills level 0 from connection_seen,
// then sums upward. With firstDay 20, the level-3 block for days 16 to 23 is rebuilt from level-2
// block 4, which stayed, and block 5, which was rebuilt.
bool RebuildSummary(sqlite3* db, int64_t firstDay, int64_t lastDay, std::string* error) {
  Statement read, clear, days;
  if (!read.Prepare(db, kReadFoldedSql, error) ||
      !clear.Prepare(db, "DELETE FROM history_summary WHERE level = ?1 AND block BETWEEN ?2 AND ?3",
                     error) ||
      !days.Prepare(db,
                    std::string("INSERT INTO history_summary (" KV_SUMMARY_COLUMNS ") SELECT 0, ") +
                        kSummaryDaySql +
                        ", program, remote_address, remote_port, path, sum(connections), "
                        "min(first_seen), max(last_seen), max(suspicious) FROM connection_seen "
                        "INDEXED BY connection_seen_first_seen WHERE first_seen >= ?1 AND "
                        "first_seen < ?2 AND " +
                        kInSummarySql + " GROUP BY 2, 3, 4, 5, 6",
                    error)) {
    return false;
  }
  int64_t folded = 0;
  if (!ReadFolded(db, read, &folded, error)) return false;
  // The same day range clears a smaller block range at each level, since each block covers 2^level
  // days.
  for (int level = 0; level < kSummaryLevels; ++level) {
    if (!Run(clear.Bind(1, int64_t{level}).Bind(2, firstDay >> level).Bind(3, lastDay >> level))) {
      return Fail(db, error);
    }
  }
  // Days 1 to 1 bind "1970-01-02T00:00:00Z" and "1970-01-03T00:00:00Z", the end excluded.
  if (!Run(days.Bind(1, core::UtcText(firstDay * kDaySeconds))
               .Bind(2, core::UtcText((lastDay + 1) * kDaySeconds)))) {
    return Fail(db, error);
  }
  // folded keeps level 1 from taking days not folded yet.
  return SumUpwards(db, firstDay, lastDay, folded, error);
}

// Sums every row into level 0 and marks every day up to the last as folded, then sums upward. If
// any row is left out of the summary, those rows get an index of their own.
bool BuildSummary(sqlite3* db, std::string* error) {
  const std::string days =
      std::string("INSERT INTO history_summary (" KV_SUMMARY_COLUMNS ") SELECT 0, ") +
      kSummaryDaySql +
      ", program, remote_address, remote_port, path, sum(connections), min(first_seen), "
      "max(last_seen), max(suspicious) FROM connection_seen WHERE " +
      kInSummarySql + " GROUP BY 2, 3, 4, 5, 6";
  if (!Execute(db, days.c_str(), error)) return false;
  Statement range, odd;
  if (!range.Prepare(db, "SELECT min(block), max(block) FROM history_summary WHERE level = 0",
                     error) ||
      !odd.Prepare(db,
                   std::string("SELECT EXISTS (SELECT 1 FROM connection_seen WHERE NOT ") +
                       kInSummarySql + ")",
                   error) ||
      range.Step() != SQLITE_ROW || odd.Step() != SQLITE_ROW) {
    // An empty *error means Prepare succeeded and a Step failed, so SQLite's message is taken.
    return error->empty() ? Fail(db, error) : false;
  }
  // min over no rows is NULL: an empty summary leaves the mark at 0 and skips SumUpwards.
  const bool empty = sqlite3_column_type(range.Raw(), 0) == SQLITE_NULL;
  const int64_t first = range.Number(0);
  const int64_t last = range.Number(1);
  const bool oddRows = odd.Number(0) != 0;
  // Every day there is folded.
  const int64_t folded = empty ? 0 : last + 1;
  Statement state;
  if (!state.Prepare(db, kWriteFoldedSql, error) || !Run(state.Bind(1, folded))) {
    return error->empty() ? Fail(db, error) : false;
  }
  if (!empty && !SumUpwards(db, first, last, folded, error)) return false;
  if (!oddRows) return true;
  return Execute(db,
                 (std::string("CREATE INDEX connection_seen_odd ON connection_seen (first_seen) "
                              "WHERE NOT ") +
                  kInSummarySql)
                     .c_str(),
                 error);
}

// Adds each open, summed row to its summary lines with 0 connections and 0 suspicious. The merge
// then only moves last_seen forward, and then every open row is marked ended, in one transaction.
// The recursive CTE gives levels 0 to kSummaryLevels - 1; as in WriteSummary, upper levels are
// touched only for folded days.
bool EndOpenRows(sqlite3* db, std::string* error) {
  const std::string sum =
      std::string(
          "WITH RECURSIVE levels (level) AS (SELECT 0 UNION ALL SELECT level + 1 FROM levels "
          "WHERE level < ") +
      std::to_string(kSummaryLevels - 1) +
      ") INSERT INTO history_summary (" KV_SUMMARY_COLUMNS
      ") SELECT level, day >> level, program, remote_address, remote_port, path, 0, first_seen, "
      "last_seen, 0 FROM (SELECT *, " +
      kSummaryDaySql +
      " AS day FROM connection_seen INDEXED BY connection_seen_open WHERE ended = 0 AND " +
      kInSummarySql +
      "), levels WHERE level = 0 OR day < (SELECT value FROM journal_state WHERE name = "
      "'summary_folded_until')" KV_SUMMARY_MERGE;
  bool done = Execute(db, "BEGIN IMMEDIATE", error) && Execute(db, sum.c_str(), error) &&
              Execute(db,
                      "UPDATE connection_seen INDEXED BY connection_seen_open SET ended = 1 WHERE "
                      "ended = 0",
                      error) &&
              Execute(db, "COMMIT", error);
  if (!done) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return done;
}

HistoryPlan PlanHistory(const core::HistoryQuery& query, int64_t foldedUntil, bool oddRows) {
  HistoryPlan plan;
  plan.oddRows = oddRows;
  // The lagged bound starts kLastSeenRefreshSeconds earlier, since an open row's last_seen may be
  // that far behind; rowsFrom rounds it down to its day's start.
  const int64_t lagged = query.from - kLastSeenRefreshSeconds;
  plan.from = core::UtcText(query.from);
  plan.to = core::UtcText(query.to);
  plan.lagged = core::UtcText(lagged);
  plan.rowsFrom = core::UtcText(FloorDiv(lagged, kDaySeconds) * kDaySeconds);
  // The whole days of the period: first to last.
  const int64_t first = FloorDiv(query.from + kDaySeconds - 1, kDaySeconds);
  const int64_t last = FloorDiv(query.to + 1, kDaySeconds) - 1;
  // No whole day, such as a period within one day: only the text bounds are set.
  if (first > last) return plan;
  plan.wholeDays = true;
  plan.wholeFrom = core::UtcText(first * kDaySeconds);
  plan.wholeTo = core::UtcText((last + 1) * kDaySeconds);
  // A block right after the last range at the same level extends it, so runs of blocks become one
  // range.
  const auto take = [&plan](int level, int64_t block) {
    if (!plan.blocks.empty() && plan.blocks.back().level == level &&
        plan.blocks.back().last + 1 == block) {
      plan.blocks.back().last = block;
    } else {
      plan.blocks.push_back({level, block, block});
    }
  };
  // The folded days from the largest blocks that fit. A block may reach past
  // the last folded day when the period does: it holds nothing past it.
  const int64_t lastFolded = foldedUntil - 1;
  // When the period reaches past the folded days, blocks may end anywhere beyond them; otherwise
  // each block must end by last.
  const int64_t reach = last >= lastFolded ? std::numeric_limits<int64_t>::max() / 2 : last;
  for (int64_t day = first; day <= std::min(last, lastFolded);) {
    // Takes the largest level whose block starts at day and ends by reach: day 6 gets at most
    // level 1, days 6 and 7, since 6 is not a multiple of 4.
    int level = kSummaryLevels - 1;
    while (level > 0 &&
           ((day & ((int64_t{1} << level) - 1)) != 0 || day + (int64_t{1} << level) - 1 > reach)) {
      --level;
    }
    take(level, day >> level);
    day += int64_t{1} << level;
  }
  // The days not folded yet, from level 0.
  if (const int64_t from = std::max(first, foldedUntil); from <= last) {
    take(0, from);
    plan.blocks.back().last = last;
  }
  return plan;
}

}  // namespace kv::journal
