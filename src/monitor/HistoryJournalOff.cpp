// A build without SQLite has no journal to show: every read says so.

#include "monitor/HistoryReader.h"

namespace kv::monitor {

namespace journal_off {
const char* const kNoJournal = "The journal is not part of this build (no SQLite)";
}

struct HistoryJournal::Open {};

HistoryJournal::HistoryJournal() = default;
HistoryJournal::~HistoryJournal() = default;

// Every call fails with the same text, so Groups and Rows both fail, and each later question to
// the reader fails again the same way.
platform::Status HistoryJournal::Opened() {
  return platform::Status::Failure(journal_off::kNoJournal);
}

platform::Status HistoryJournal::Groups(const core::HistoryQuery&,
                                        std::vector<core::HistoryGroup>* groups) {
  // The list is emptied first, so a caller holds no rows left over from an earlier answer.
  groups->clear();
  return Opened();
}

platform::Status HistoryJournal::Rows(const core::HistoryQuery&,
                                      std::vector<core::JournalRow>* rows) {
  rows->clear();
  return Opened();
}

}  // namespace kv::monitor
