// A check writes only what changed since the last one (OpenRows): new rows,
// new connections, ended rows, and last_seen of open rows once in
// kLastSeenRefreshSeconds each, spread over that time by row.

#include <algorithm>
#include <limits>

#include "core/UtcTime.h"
#include "journal/Journal.h"
#include "journal/JournalStatements.h"
#include "journal/OpenRows.h"
#include "journal/Summary.h"

namespace kv::journal {
namespace {

// Never due at or before the last write, so a clock set back writes nothing. Otherwise due after a
// full kLastSeenRefreshSeconds, or on the row's own second of the cycle. Example: row 1234 (1234 %
// 300 = 34) written at 1000 is due at 1234, whose remainder is also 34; failing that, at 1300.
bool Due(const OpenRow& row, int64_t at) {
  if (at <= row.lastWritten) return false;
  return at - row.lastWritten >= kLastSeenRefreshSeconds ||
         at % kLastSeenRefreshSeconds == row.id % kLastSeenRefreshSeconds;
}

// Steps a statement that gives no rows and resets it for its next binding; true only on
// SQLITE_DONE.
bool Run(Statement& statement) {
  const bool done = statement.Step() == SQLITE_DONE;
  statement.Reset();
  return done;
}

int64_t FloorDays(int64_t seconds) {
  // Rounds down, not toward zero: -1 second gives 0 - 1 = -1, the day before day 0, where plain
  // division gives 0.
  return seconds / kDaySeconds - (seconds % kDaySeconds < 0 ? 1 : 0);
}

bool Contains(const std::vector<uint16_t>& ports, uint16_t port) {
  return std::find(ports.begin(), ports.end(), port) != ports.end();
}

// Writes begin with the first change: a check that changed nothing writes
// nothing, not even an empty transaction.
class Transaction {
 public:
  // Begin opens at most once, and after a failed BEGIN a later Begin tries again. A failed COMMIT
  // leaves open_ set, so the destructor rolls back.
  explicit Transaction(JournalStatements& statements) : statements_(statements) {}
  ~Transaction() {
    if (open_) Run(statements_.rollback);
  }
  bool Begin() {
    if (!open_) open_ = Run(statements_.begin);
    return open_;
  }
  bool Open() const { return open_; }
  bool Commit() {
    // Nothing begun, nothing to commit: a write with no change succeeds.
    if (!open_) return true;
    open_ = !Run(statements_.commit);
    return !open_;
  }

 private:
  JournalStatements& statements_;
  bool open_ = false;
};

// The NUL bytes keep the fields apart: program "a" with address "bc" does not meet program "ab"
// with address "c".
std::string PairKey(const core::JournalRecord& r) {
  std::string key = r.program;
  key += '\0';
  key += r.remoteAddress;
  key += '\0';
  key += std::to_string(r.remotePort);
  return key;
}

}  // namespace

// A new row is in the summary from its first second, with one connection. When the insert breaks a
// UNIQUE constraint, SeenAgain takes up the row already there.
bool Journal::Insert(const std::string& at, int64_t atSeconds, const core::JournalRecord& r,
                     core::JournalSource source, OpenRow* row, bool* firstContact) {
  *firstContact = false;
  Statement& insert = statements_->insert;
  insert.BindKept(1, at)
      .BindKept(2, r.program)
      .BindKept(3, r.path)
      .BindKept(4, r.sha256)
      .Bind(5, static_cast<int64_t>(r.pid))
      .Bind(6, static_cast<int64_t>(r.processStart))
      .BindKept(7, r.user)
      .BindKept(8, r.remoteAddress)
      .Bind(9, static_cast<int64_t>(r.remotePort))
      .Bind(10, static_cast<int64_t>(r.localPort))
      .BindKept(11, core::DirectionText(r.direction))
      .BindKept(12, core::SourceText(source))
      .Bind(13, static_cast<int64_t>(r.suspicious ? 1 : 0));
  const int step = insert.Step();
  insert.Reset();
  // The extended code tells a UNIQUE violation from other constraint failures, which fail the
  // write.
  if (step == SQLITE_CONSTRAINT && sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_UNIQUE) {
    return SeenAgain(at, r, row);
  }
  if (step != SQLITE_DONE) return false;
  row->id = sqlite3_last_insert_rowid(db_);
  row->inSummary = true;
  row->firstSeen = atSeconds;
  row->summed = atSeconds;
  row->path = r.path;
  summary_.Add(r.program, r.remoteAddress, r.remotePort, r.path, atSeconds, 1, at, r.suspicious);
  // The pair's first sighting, unless it is known to have one.
  std::string pair = PairKey(r);
  // knownPairs_ holds pairs with a committed sighting, newPairs_ those this write gave one; either
  // spares the pair_seen insert.
  if (knownPairs_.count(pair) != 0 || newPairs_.count(pair) != 0) return true;
  Statement& first = statements_->pair;
  first.BindKept(1, r.program)
      .BindKept(2, r.remoteAddress)
      .Bind(3, static_cast<int64_t>(r.remotePort))
      .BindKept(4, at);
  const bool done = first.Step() == SQLITE_DONE;
  *firstContact = done && sqlite3_changes(db_) > 0;
  first.Reset();
  // Kept whether or not this insert was the first: either way the pair has its sighting now.
  if (done) newPairs_.insert(std::move(pair));
  return done;
}

bool Journal::SeenAgain(const std::string& at, const core::JournalRecord& r, OpenRow* row) {
  // The row of an earlier run, or one that ended: seen again, and counted
  // again for a connection of another local port. Its pair has its first
  // sighting.
  Statement& find = statements_->find;
  find.BindKept(1, r.program)
      .BindKept(2, r.remoteAddress)
      .Bind(3, static_cast<int64_t>(r.remotePort))
      .Bind(4, static_cast<int64_t>(r.pid))
      .Bind(5, static_cast<int64_t>(r.processStart));
  if (find.Step() != SQLITE_ROW) {
    find.Reset();
    return false;
  }
  row->id = find.Number(0);
  const std::string firstSeen = find.Text(1);
  const std::string lastSeen = find.Text(2);
  row->path = find.Text(3);
  const int64_t connections = find.Number(4);
  const bool newPort = find.Number(5) != static_cast<int64_t>(r.localPort);
  // Once suspicious, the row stays suspicious.
  const bool suspicious = find.Number(6) != 0 || r.suspicious;
  find.Reset();
  // A text comparison: the later of the stored last_seen and at, so last_seen never goes back.
  const std::string& seen = std::max(lastSeen, at);
  if (!Run(statements_->reopen.BindKept(1, seen)
               .Bind(2, int64_t{suspicious ? 1 : 0})
               .Bind(3, connections + (newPort ? 1 : 0))
               .Bind(4, static_cast<int64_t>(r.localPort))
               .Bind(5, row->id))) {
    return false;
  }
  // was tells whether the summary held the row as it stood; if so, only a connection on a new port
  // is added, and a row it left out is added with all its connections.
  int64_t day = 0;
  const bool was = SummaryDay(firstSeen, lastSeen, &day);
  row->inSummary = SummaryDay(firstSeen, seen, &day);
  if (row->inSummary) {
    core::ParseUtcText(firstSeen, &row->firstSeen);
    // summed moves only when seen reads back as the very same text; otherwise it stays as it was.
    if (int64_t seconds = 0; core::ParseUtcText(seen, &seconds) && core::UtcText(seconds) == seen) {
      row->summed = seconds;
    }
    // A row the summary left out (last seen before it was first seen) comes
    // into it whole.
    summary_.Add(r.program, r.remoteAddress, r.remotePort, row->path, row->firstSeen,
                 was ? (newPort ? 1 : 0) : connections + (newPort ? 1 : 0), seen, suspicious);
  } else {
    // Looked at again by SumOutsideRows, after every write of this transaction.
    outside_.push_back(row->id);
  }
  return true;
}

// Rows outside the summary are only noted for SumOutsideRows. Example: a row summed at 1000 and
// touched at 1300 that ends at 1250 adds no connection but last seen 1300, since 1300 > 1000; a
// repeat with nothing later adds nothing.
bool Journal::Summed(Statement& statement, const RowKey& key, OpenRow& row, int64_t connections,
                     int64_t lastSeen) {
  if (!Run(statement)) return false;
  if (!row.inSummary) {
    outside_.push_back(row.id);
    return true;
  }
  // The row's last_seen is the latest written (it never goes back): this
  // one, or a refresh since it was last summed.
  const int64_t seen = std::max(lastSeen, row.unsummed);
  row.unsummed = std::numeric_limits<int64_t>::min();
  if (connections == 0 && seen <= row.summed) return true;
  row.summed = std::max(row.summed, seen);
  summary_.Add(key.program, key.remoteAddress, key.remotePort, row.path, row.firstSeen, connections,
               core::UtcText(seen), false);
  return true;
}

bool Journal::SumOutsideRows() {
  // Rows the summary left out, written in this transaction: any that came
  // into it (last seen again from its first sighting on) is added whole.
  std::sort(outside_.begin(), outside_.end());
  outside_.erase(std::unique(outside_.begin(), outside_.end()), outside_.end());
  for (const int64_t id : outside_) {
    Statement& outside = statements_->outside;
    if (outside.Bind(1, id).Step() != SQLITE_ROW) {
      outside.Reset();
      return false;
    }
    core::JournalRecord r;
    const std::string firstSeen = outside.Text(0);
    const std::string lastSeen = outside.Text(1);
    r.program = outside.Text(2);
    r.remoteAddress = outside.Text(3);
    r.remotePort = static_cast<uint16_t>(outside.Number(4));
    r.path = outside.Text(5);
    const int64_t connections = outside.Number(6);
    r.suspicious = outside.Number(7) != 0;
    r.pid = static_cast<uint32_t>(outside.Number(8));
    r.processStart = static_cast<uint64_t>(outside.Number(9));
    outside.Reset();
    int64_t day = 0;
    // Still left out by its present first and last seen: skipped, and its open row stays outside.
    if (!SummaryDay(firstSeen, lastSeen, &day)) continue;
    int64_t seconds = 0;
    core::ParseUtcText(firstSeen, &seconds);
    summary_.Add(r.program, r.remoteAddress, r.remotePort, r.path, seconds, connections, lastSeen,
                 r.suspicious);
    // Marked only when the open row under that key is this very row.
    if (OpenRow* open = open_->Find(RowKeyView(r)); open != nullptr && open->id == id) {
      open->inSummary = true;
      open->firstSeen = seconds;
      // No known summed time unless last_seen reads back as its own text.
      open->summed = std::numeric_limits<int64_t>::min();
      if (int64_t last = 0;
          core::ParseUtcText(lastSeen, &last) && core::UtcText(last) == lastSeen) {
        open->summed = last;
      }
    }
  }
  outside_.clear();
  return true;
}

platform::Status Journal::RecordCheck(int64_t at, const std::vector<core::JournalRecord>& records,
                                      std::vector<core::JournalRecord>* firstContacts) {
  return Write(at, records, core::JournalSource::Check, firstContacts);
}

platform::Status Journal::RecordEvents(int64_t at, const std::vector<core::JournalRecord>& records,
                                       std::vector<core::JournalRecord>* firstContacts) {
  return Write(at, records, core::JournalSource::Event, firstContacts);
}

platform::Status Journal::Write(int64_t at, const std::vector<core::JournalRecord>& records,
                                core::JournalSource source,
                                std::vector<core::JournalRecord>* firstContacts) {
  // Per-write state is cleared first, so nothing of an earlier write, failed or not, leaks into
  // this one.
  if (db_ == nullptr) return platform::Status::Failure("the journal is not open");
  const std::string atText = core::UtcText(at);
  const bool check = source == core::JournalSource::Check;
  // Only a check moves the number on; events take the current one, so the next check judges a row
  // an event opened like any other.
  const uint64_t number = check ? open_->NextCheck() : open_->CurrentCheck();
  summary_.Clear();
  outside_.clear();
  newPairs_.clear();
  Transaction transaction(*statements_);
  bool ok = true;
  std::vector<core::JournalRecord> firsts;
  for (const core::JournalRecord& record : records) {
    OpenRow* row = open_->Find(RowKeyView(record));
    // An end of a connection with no open row is ignored; the row ends, and leaves the open rows,
    // only when its last port goes.
    if (record.ended) {
      // An event: the connection ended. Its row ends with its last one.
      if (row == nullptr) continue;
      std::erase(row->ports, record.localPort);
      row->lastSeen = at;
      if (row->ports.empty()) {
        const RowKey key(record);
        ok = transaction.Begin() &&
             Summed(statements_->end.Bind(1, atText).Bind(2, row->id), key, *row, 0, at);
        open_->Rows().erase(key);
      }
    } else if (row == nullptr) {
      bool first = false;
      // A check files the port in seenPorts, which become ports at its end; an event files it in
      // ports at once.
      OpenRow added{0, at, at, number, {}, {}, 0, record.localPort, false, 0, {}};
      ok = transaction.Begin() && Insert(atText, at, record, source, &added, &first);
      // first stays false when Insert failed.
      if (first) firsts.push_back(record);
      (check ? added.seenPorts : added.ports).push_back(record.localPort);
      open_->Add(RowKey(record), std::move(added));
    } else if (check) {
      // The row's first record in this check starts its seenPorts afresh.
      if (row->check != number) {
        row->check = number;
        row->seenPorts.clear();
      }
      row->lastSeen = at;
      if (!Contains(row->seenPorts, record.localPort)) {
        row->seenPorts.push_back(record.localPort);
        // Only a port neither this check nor the row's known ports hold is a new connection.
        // Example: ports {5000}, check sees 5000 and 5001: seenPorts {5000, 5001}, newConnections
        // 1, lastPort 5001.
        if (!Contains(row->ports, record.localPort)) {
          ++row->newConnections;
          row->lastPort = record.localPort;
        }
      }
    } else if (!Contains(row->ports, record.localPort)) {
      // An event: a new connection of an open row, counted now; the next
      // check finds its port already known.
      row->ports.push_back(record.localPort);
      row->lastSeen = at;
      row->lastWritten = at;
      ok = transaction.Begin() && Summed(statements_->addConnections.Bind(1, int64_t{1})
                                             .Bind(2, atText)
                                             .Bind(3, static_cast<int64_t>(record.localPort))
                                             .Bind(4, row->id),
                                         RowKey(record), *row, 1, at);
    }
    if (!ok) break;
  }
  // After a check's records: rows it did not see end at their own last seen time; seen rows take
  // this check's ports and write new connections, or else last_seen when Due.
  if (ok && check) {
    auto& rows = open_->Rows();
    for (auto it = rows.begin(); ok && it != rows.end();) {
      OpenRow& row = it->second;
      if (row.check != number) {
        ok = transaction.Begin() &&
             Summed(statements_->end.Bind(1, core::UtcText(row.lastSeen)).Bind(2, row.id),
                    it->first, row, 0, row.lastSeen);
        it = rows.erase(it);
        continue;
      }
      // Ports the check no longer saw drop out, so a later return of one counts as a new
      // connection.
      row.ports.swap(row.seenPorts);
      row.seenPorts.clear();
      if (row.newConnections > 0) {
        ok = transaction.Begin() && Summed(statements_->addConnections.Bind(1, row.newConnections)
                                               .Bind(2, atText)
                                               .Bind(3, static_cast<int64_t>(row.lastPort))
                                               .Bind(4, row.id),
                                           it->first, row, row.newConnections, at);
        row.newConnections = 0;
        row.lastWritten = at;
      } else if (Due(row, at)) {
        ok = transaction.Begin() && Run(statements_->touch.Bind(1, atText).Bind(2, row.id));
        // The summary is not told: the history reads an open row's last_seen
        // from the row itself (journal/Summary.h).
        if (row.inSummary) {
          row.unsummed = std::max(row.unsummed, at);
        } else {
          outside_.push_back(row.id);
        }
        row.lastWritten = at;
      }
      ++it;
    }
  }
  // The summary in the same transaction: what the rows' writes add up to,
  // once the days before this one are folded.
  std::string error;
  // The outside rows and the summary are written only when something was; WriteSummary gets this
  // day, at, for the folding of days before it.
  ok = ok && (!transaction.Open() || (SumOutsideRows() && WriteSummary(db_, *statements_, summary_,
                                                                       FloorDays(at), &error)));
  summary_.Clear();
  if (ok && transaction.Commit()) {
    // Past kMostKnownPairs the set is emptied whole; pairs it forgets go back to pair_seen, whose
    // INSERT OR IGNORE still gives the right answer.
    if (knownPairs_.size() + newPairs_.size() > kMostKnownPairs) knownPairs_.clear();
    knownPairs_.merge(newPairs_);
    newPairs_.clear();
    if (firstContacts != nullptr) {
      firstContacts->insert(firstContacts->end(), firsts.begin(), firsts.end());
    }
    return {};
  }
  platform::Status failure = Failure("cannot write the journal");
  // The rollback runs in the transaction's destructor; with the open rows cleared, the next write
  // sees every connection as new, and Insert hands rows already there to SeenAgain.
  open_->Clear();
  newPairs_.clear();
  outside_.clear();
  return failure;
}

}  // namespace kv::journal
