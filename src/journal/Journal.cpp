#include "journal/Journal.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "core/UtcTime.h"
#include "journal/JournalStatements.h"
#include "journal/OpenRows.h"
#include "journal/Schema.h"
#include "journal/Summary.h"
#include "platform/Environment.h"
#include "platform/PrivateFile.h"
#include "platform/UserDirectories.h"

namespace kv::journal {

Journal::Journal() : open_(std::make_unique<OpenRows>()) {}

Journal::~Journal() {
  statements_.reset();
  sqlite3_close_v2(db_);
}

platform::Status Journal::Failure(const std::string& what) {
  const char* message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
  const int number = db_ != nullptr ? sqlite3_system_errno(db_) : 0;
  return platform::Status::Failure(what + " " + path_ + ": " + message, number);
}

namespace {

// The user's journal file, checked with the files SQLite opens by name beside
// it: each a regular file of the user's, not a link, closed to others. The
// journal itself is made when missing if create.
platform::Status UsersJournalPath(bool create, std::string* path) {
  std::string dir;
  if (platform::Status usable = platform::JournalDirectory(&dir); !usable) return usable;
  *path = platform::JoinPath(dir, kJournalFileName);
  if (platform::Status file = platform::CheckPrivateFile(*path, create); !file) return file;
  for (const char* companion : {"-wal", "-shm", "-journal"}) {
    if (platform::Status file = platform::CheckPrivateFile(*path + companion, false); !file) {
      return file;
    }
  }
  return {};
}

}  // namespace

platform::Status Journal::OpenUsersJournal(const core::JournalSettings& settings) {
  std::string path;
  if (platform::Status checked = UsersJournalPath(true, &path); !checked) return checked;
  return Open(path, settings);
}

platform::Status Journal::OpenUsersJournalToRead() {
  std::string path;
  if (platform::Status checked = UsersJournalPath(false, &path); !checked) return checked;
  return OpenToRead(path);
}

platform::Status Journal::OpenToRead(const std::string& path) {
  return OpenFile(path, SQLITE_OPEN_READONLY);
}

platform::Status Journal::OpenFile(const std::string& path, int flags) {
  statements_.reset();
  sqlite3_close_v2(db_);
  db_ = nullptr;
  open_->Clear();
  path_ = path;
  sqlite3* db = nullptr;
  // One thread at a time uses a journal (the class's contract): SQLite's own
  // locks would only cost.
  const int opened = sqlite3_open_v2(path.c_str(), &db,
                                     flags | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
  db_ = db;
  if (opened != SQLITE_OK) {
    platform::Status failure = Failure("cannot open the journal");
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return failure;
  }
  // A locked journal (another program writing) is waited for a little on
  // the writer's thread, never on the window's.
  sqlite3_busy_timeout(db_, 250);
  return {};
}

platform::Status Journal::Open(const std::string& path, const core::JournalSettings& settings) {
  settings_ = settings;
  if (platform::Status opened = OpenFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
      !opened) {
    return opened;
  }
  std::string error;
  auto statements = std::make_unique<JournalStatements>();
  const bool ready = sqlite3_db_readonly(db_, "main") == 0 &&
                     // Incremental vacuum must be chosen before the file gets its first
                     // page, which the switch to WAL already writes; on a journal that
                     // has tables it changes nothing.
                     Execute(db_,
                             "PRAGMA auto_vacuum = INCREMENTAL; PRAGMA journal_mode = WAL; "
                             "PRAGMA synchronous = NORMAL; PRAGMA cache_size = -32768; PRAGMA "
                             "temp_store = MEMORY; PRAGMA wal_autocheckpoint = 8192",
                             &error) &&
                     PrepareSchema(db_, &error) && statements->Prepare(db_, &error) &&
                     EndOpenRows(db_, &error);
  if (!ready) {
    platform::Status failure =
        error.empty() ? platform::Status::Failure("the journal " + path + " is read-only")
                      : platform::Status::Failure("cannot open the journal " + path + ": " + error,
                                                  sqlite3_system_errno(db_));
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return failure;
  }
  statements_ = std::move(statements);
  return {};
}

int64_t Journal::UsedBytes() {
  Statement pages, free, size;
  std::string error;
  if (db_ == nullptr || !pages.Prepare(db_, "PRAGMA page_count", &error) ||
      !free.Prepare(db_, "PRAGMA freelist_count", &error) ||
      !size.Prepare(db_, "PRAGMA page_size", &error) || pages.Step() != SQLITE_ROW ||
      free.Step() != SQLITE_ROW || size.Step() != SQLITE_ROW) {
    return -1;
  }
  return (pages.Number(0) - free.Number(0)) * size.Number(0);
}

platform::Status Journal::Prune(int64_t now) {
  if (db_ == nullptr) return platform::Status::Failure("the journal is not open");
  const std::string cutoff = core::UtcText(now - settings_.maxDays * 86400);
  std::string error;
  Statement byAge, oddByAge, pairs, oldest, count, odd;
  // A row last seen before the cutoff was first seen before it too, but
  // for the rows the summary leaves out (journal/Summary.h), which may
  // have been last seen before they were first seen.
  const bool prepared =
      byAge.Prepare(db_,
                    "DELETE FROM connection_seen INDEXED BY connection_seen_first_seen WHERE "
                    "first_seen < ?1 AND last_seen < ?1 RETURNING first_seen, last_seen",
                    &error) &&
      odd.Prepare(db_,
                  "SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = "
                  "'connection_seen_odd'",
                  &error) &&
      pairs.Prepare(db_,
                    "DELETE FROM pair_seen WHERE NOT EXISTS (SELECT 1 FROM connection_seen c "
                    "WHERE c.program = pair_seen.program AND c.remote_address = "
                    "pair_seen.remote_address AND c.remote_port = pair_seen.remote_port)",
                    &error) &&
      oldest.Prepare(db_,
                     "DELETE FROM connection_seen WHERE id IN (SELECT id FROM connection_seen "
                     "ORDER BY last_seen, id LIMIT ?1) RETURNING first_seen, last_seen",
                     &error) &&
      count.Prepare(db_, "SELECT count(*) FROM connection_seen", &error);
  const bool oddRows = prepared && odd.Step() == SQLITE_ROW;
  if (!prepared || (oddRows && !oddByAge.Prepare(db_,
                                                 std::string("DELETE FROM connection_seen INDEXED "
                                                             "BY connection_seen_odd WHERE NOT ") +
                                                     kInSummarySql + " AND last_seen < ?1",
                                                 &error))) {
    return platform::Status::Failure("cannot prune the journal: " + error);
  }
  int removed = 0;
  // The days of the summed rows removed: their summary is added up again.
  int64_t firstDay = std::numeric_limits<int64_t>::max();
  int64_t lastDay = std::numeric_limits<int64_t>::min();
  const auto run = [this, &removed, &firstDay, &lastDay](Statement& statement) {
    int step;
    while ((step = statement.Step()) == SQLITE_ROW) {
      ++removed;
      int64_t day = 0;
      if (SummaryDay(statement.Text(0), statement.Text(1), &day)) {
        firstDay = std::min(firstDay, day);
        lastDay = std::max(lastDay, day);
      }
    }
    if (statement.Columns() == 0) removed += sqlite3_changes(db_);
    statement.Reset();
    return step == SQLITE_DONE;
  };
  if (!Execute(db_, "BEGIN IMMEDIATE", &error)) return Failure("cannot prune");
  bool ok = run(byAge.Bind(1, cutoff)) && (!oddRows || run(oddByAge.Bind(1, cutoff)));
  // The oldest rows go while the used pages pass the bound; each round
  // removes the share of rows the excess is of the file, and a little more.
  for (int round = 0; ok && round < 8; ++round) {
    const int64_t used = UsedBytes();
    if (used <= settings_.maxBytes) break;
    ok = count.Step() == SQLITE_ROW;
    const int64_t rows = count.Number(0);
    count.Reset();
    if (!ok || rows == 0) break;
    const double share = 1.0 - 0.9 * static_cast<double>(settings_.maxBytes) / used;
    const int64_t drop = std::max<int64_t>(1, static_cast<int64_t>(share * rows) + 1);
    ok = run(oldest.Bind(1, drop));
  }
  ok = ok && run(pairs) && (firstDay > lastDay || RebuildSummary(db_, firstDay, lastDay, &error)) &&
       Execute(db_, "COMMIT", &error);
  if (!ok) {
    platform::Status failure = Failure("cannot prune");
    Execute(db_, "ROLLBACK", &error);
    return failure;
  }
  if (removed > 0) {
    // Open rows may have gone with the oldest: the next check writes them
    // again. So may pairs have.
    open_->Clear();
    knownPairs_.clear();
    Execute(db_, "PRAGMA incremental_vacuum; PRAGMA wal_checkpoint(TRUNCATE)", &error);
  }
  return {};
}

}  // namespace kv::journal
