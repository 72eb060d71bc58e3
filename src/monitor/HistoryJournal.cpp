// The history's reads of the user's journal (SQLite).

#include "journal/Journal.h"
#include "monitor/HistoryReader.h"

namespace kv::monitor {

struct HistoryJournal::Open {
  journal::Journal journal;
};

HistoryJournal::HistoryJournal() = default;
HistoryJournal::~HistoryJournal() = default;

// The journal open to read; a failure says it could not be opened, and why.
platform::Status HistoryJournal::Opened() {
  if (open_ != nullptr) return {};
  auto open = std::make_unique<Open>();
  const platform::Status opened = open->journal.OpenUsersJournalToRead();
  if (!opened) {
    return platform::Status::Failure("The journal cannot be opened: " + opened.text(),
                                     opened.number());
  }
  open_ = std::move(open);
  return {};
}

platform::Status HistoryJournal::Groups(const core::HistoryQuery& query,
                                        std::vector<core::HistoryGroup>* groups) {
  groups->clear();
  if (platform::Status opened = Opened(); !opened) return opened;
  return open_->journal.History(query, groups);
}

platform::Status HistoryJournal::Rows(const core::HistoryQuery& query,
                                      std::vector<core::JournalRow>* rows) {
  rows->clear();
  if (platform::Status opened = Opened(); !opened) return opened;
  return open_->journal.HistoryRows(query, rows);
}

}  // namespace kv::monitor
