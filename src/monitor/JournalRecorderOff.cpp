// A build without SQLite keeps no journal, and says so once.

#include "monitor/ConnectionMonitor.h"
#include "monitor/JournalRecorder.h"

namespace kv::monitor {

core::JournalRecord JournalRecordOf(const core::ListedConnection& row, bool suspicious) {
  core::JournalRecord record;
  record.program = row.Name;
  record.suspicious = suspicious;
  return record;
}

platform::Status JournalRowsAbout(const std::string&, const std::string&,
                                  std::vector<core::JournalRow>* rows) {
  rows->clear();
  return platform::Status::Failure("the journal is not part of this build (no SQLite)");
}

JournalRecorder::JournalRecorder(ConnectionMonitor& monitor) : monitor_(monitor) {}

JournalRecorder::~JournalRecorder() = default;

void JournalRecorder::Start() { Tell("The journal is not part of this build (no SQLite)"); }

void JournalRecorder::Record(const std::vector<core::ListedConnection>&, bool) {}

void JournalRecorder::Tell(const std::string& what) { monitor_.Tell(QString::fromStdString(what)); }

}  // namespace kv::monitor
