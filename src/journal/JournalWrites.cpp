// A check writes only what changed since the last one (OpenRows): new rows,
// new connections, ended rows, and last_seen of open rows once in
// kLastSeenRefreshSeconds each, spread over that time by row.

#include <algorithm>

#include "core/UtcTime.h"
#include "journal/Journal.h"
#include "journal/JournalStatements.h"
#include "journal/OpenRows.h"

namespace kv::journal {
namespace {

bool Due(const OpenRow& row, int64_t at) {
  if (at <= row.lastWritten) return false;
  return at - row.lastWritten >= kLastSeenRefreshSeconds ||
         at % kLastSeenRefreshSeconds == row.id % kLastSeenRefreshSeconds;
}

bool Run(Statement& statement) {
  const bool done = statement.Step() == SQLITE_DONE;
  statement.Reset();
  return done;
}

bool Contains(const std::vector<uint16_t>& ports, uint16_t port) {
  return std::find(ports.begin(), ports.end(), port) != ports.end();
}

// Writes begin with the first change: a check that changed nothing writes
// nothing, not even an empty transaction.
class Transaction {
 public:
  explicit Transaction(JournalStatements& statements) : statements_(statements) {}
  ~Transaction() {
    if (open_) Run(statements_.rollback);
  }
  bool Begin() {
    if (!open_) open_ = Run(statements_.begin);
    return open_;
  }
  bool Commit() {
    if (!open_) return true;
    open_ = !Run(statements_.commit);
    return !open_;
  }

 private:
  JournalStatements& statements_;
  bool open_ = false;
};

}  // namespace

bool Journal::Insert(const std::string& at, const core::JournalRecord& r,
                     core::JournalSource source, int64_t* id, bool* firstContact) {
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
  const bool inserted = insert.Step() == SQLITE_ROW;
  if (inserted) *id = insert.Number(0);
  const bool finished = inserted && insert.Step() == SQLITE_DONE;
  insert.Reset();
  if (!finished) return false;
  Statement& pair = statements_->pair;
  pair.BindKept(1, r.program)
      .BindKept(2, r.remoteAddress)
      .Bind(3, static_cast<int64_t>(r.remotePort))
      .BindKept(4, at);
  const bool done = pair.Step() == SQLITE_DONE;
  *firstContact = done && sqlite3_changes(db_) > 0;
  pair.Reset();
  return done;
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
  if (db_ == nullptr) return platform::Status::Failure("the journal is not open");
  const std::string atText = core::UtcText(at);
  const bool check = source == core::JournalSource::Check;
  const uint64_t number = check ? open_->NextCheck() : open_->CurrentCheck();
  Transaction transaction(*statements_);
  bool ok = true;
  std::vector<core::JournalRecord> firsts;
  for (const core::JournalRecord& record : records) {
    OpenRow* row = open_->Find(RowKeyView(record));
    if (record.ended) {
      // An event: the connection ended. Its row ends with its last one.
      if (row == nullptr) continue;
      std::erase(row->ports, record.localPort);
      row->lastSeen = at;
      if (row->ports.empty()) {
        ok = transaction.Begin() && Run(statements_->end.Bind(1, atText).Bind(2, row->id));
        open_->Rows().erase(RowKey(record));
      }
    } else if (row == nullptr) {
      int64_t id = 0;
      bool first = false;
      ok = transaction.Begin() && Insert(atText, record, source, &id, &first);
      if (first) firsts.push_back(record);
      OpenRow added{id, at, at, number, {}, {}, 0, record.localPort};
      (check ? added.seenPorts : added.ports).push_back(record.localPort);
      open_->Add(RowKey(record), std::move(added));
    } else if (check) {
      if (row->check != number) {
        row->check = number;
        row->seenPorts.clear();
      }
      row->lastSeen = at;
      if (!Contains(row->seenPorts, record.localPort)) {
        row->seenPorts.push_back(record.localPort);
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
      ok = transaction.Begin() && Run(statements_->addConnections.Bind(1, int64_t{1})
                                          .Bind(2, atText)
                                          .Bind(3, static_cast<int64_t>(record.localPort))
                                          .Bind(4, row->id));
    }
    if (!ok) break;
  }
  if (ok && check) {
    auto& rows = open_->Rows();
    for (auto it = rows.begin(); ok && it != rows.end();) {
      OpenRow& row = it->second;
      if (row.check != number) {
        ok = transaction.Begin() &&
             Run(statements_->end.Bind(1, core::UtcText(row.lastSeen)).Bind(2, row.id));
        it = rows.erase(it);
        continue;
      }
      row.ports.swap(row.seenPorts);
      row.seenPorts.clear();
      if (row.newConnections > 0) {
        ok = transaction.Begin() && Run(statements_->addConnections.Bind(1, row.newConnections)
                                            .Bind(2, atText)
                                            .Bind(3, static_cast<int64_t>(row.lastPort))
                                            .Bind(4, row.id));
        row.newConnections = 0;
        row.lastWritten = at;
      } else if (Due(row, at)) {
        ok = transaction.Begin() && Run(statements_->touch.Bind(1, atText).Bind(2, row.id));
        row.lastWritten = at;
      }
      ++it;
    }
  }
  if (ok && transaction.Commit()) {
    if (firstContacts != nullptr) {
      firstContacts->insert(firstContacts->end(), firsts.begin(), firsts.end());
    }
    return {};
  }
  platform::Status failure = Failure("cannot write the journal");
  open_->Clear();
  return failure;
}

}  // namespace kv::journal
