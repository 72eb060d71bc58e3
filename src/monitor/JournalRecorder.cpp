/*
 * Turns each check's listed connections into journal records and hands them to the journal
 * writer's thread, which also writes first contacts to the system log. Start reads the settings,
 * starts the writer, prunes at once and then hourly, and only then connects Record to the
 * monitor's Checked signal, so Record always has a writer. Every problem is told through the
 * monitor's message line. JournalRowsAbout reads a program's rows and a remote's rows, then merges
 * them in order of first sighting.
 */
#include "monitor/JournalRecorder.h"

#include <algorithm>
#include <ctime>

#include "core/Endpoint.h"
#include "core/LogEntry.h"
#include "core/ProcessId.h"
#include "journal/Journal.h"
#include "journal/JournalWriter.h"
#include "journal/SettingsFile.h"
#include "monitor/ConnectionMonitor.h"
#include "platform/SystemLog.h"

namespace kv::monitor {
namespace {

// One hour: 60 × 60 × 1000 = 3,600,000 ms.
constexpr int kPruneEveryMs = 60 * 60 * 1000;

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

core::JournalRecord JournalRecordOf(const core::ListedConnection& row, bool suspicious) {
  core::JournalRecord record;
  // The known tool's name comes before the process name when the row has one.
  record.program = row.KnownAs.empty() ? row.Name : row.KnownAs;
  record.path = row.Path;
  record.sha256 = row.Sha256;
  // A process id that cannot be parsed is recorded as 0.
  record.pid = core::ParseProcessId(row.ProcessId).value_or(0);
  record.processStart = row.StartTime.value_or(0);
  if (row.User) record.user = std::to_string(*row.User);
  record.remoteAddress = core::EndpointHost(row.Endpoint);
  record.remotePort = core::EndpointPort(row.Endpoint);
  record.localPort = core::EndpointPort(row.LocalEndpoint);
  record.direction = row.incoming ? core::Direction::Incoming : core::Direction::Outgoing;
  record.suspicious = suspicious;
  // A row seen only through kernel events is a connection that has already ended.
  record.ended = row.seenBy == core::SeenBy::Event;
  return record;
}

platform::Status JournalRowsAbout(const std::string& program, const std::string& remoteAddress,
                                  std::vector<core::JournalRow>* rows) {
  rows->clear();
  journal::Journal journal;
  if (platform::Status opened = journal.OpenUsersJournalToRead(); !opened) return opened;
  std::vector<core::JournalRow> ofProgram;
  std::vector<core::JournalRow> ofRemote;
  if (platform::Status read = journal.RowsOf(program, "", &ofProgram); !read) return read;
  if (platform::Status read = journal.RowsOf("", remoteAddress, &ofRemote); !read) return read;
  // The program's rows with that remote are in both.
  *rows = std::move(ofProgram);
  for (core::JournalRow& row : ofRemote) {
    // Rows of the remote that belong to the program were already read with the program, so they
    // are skipped. Example: program rows first seen at 10 and 30 and another program's row at 20
    // become 10, 20, 30.
    if (row.record.program != program) rows->push_back(std::move(row));
  }
  // stable_sort keeps rows with the same firstSeen in the order they were read.
  std::stable_sort(rows->begin(), rows->end(),
                   [](const core::JournalRow& a, const core::JournalRow& b) {
                     return a.firstSeen < b.firstSeen;
                   });
  return {};
}

JournalRecorder::JournalRecorder(ConnectionMonitor& monitor) : monitor_(monitor) {}

JournalRecorder::~JournalRecorder() = default;

void JournalRecorder::Start() {
  std::string problem;
  const core::JournalSettings settings = journal::ReadJournalSettings(&problem);
  // A problem with the settings is told, but the writer still starts with the settings that were
  // returned.
  if (!problem.empty()) Tell(problem);
  // First contacts go to the system log from the writer's thread: a log
  // slow to take them holds no window.
  const platform::Status started = journal::JournalWriter::Start(
      journal::JournalWriter::UsersJournal(settings), &writer_,
      [](const core::JournalRecord& record) {
        (void)platform::WriteSystemLog(core::FirstContactEntry(record));
      });
  // On failure nothing is connected: no pruning and no recording.
  if (!started) {
    Tell("The journal cannot be kept: " + started.text());
    return;
  }
  // The journal is pruned at start-up, then every hour by prune_.
  writer_->SubmitPrune(Now());
  connect(&prune_, &QTimer::timeout, this, [this] { writer_->SubmitPrune(Now()); });
  prune_.start(kPruneEveryMs);
  connect(&monitor_, &ConnectionMonitor::Checked, this,
          [this](const std::vector<core::ListedConnection>& rows, int, bool suspicious) {
            Record(rows, suspicious);
          });
}

void JournalRecorder::Record(const std::vector<core::ListedConnection>& rows, bool suspicious) {
  std::vector<core::JournalRecord> checked;
  std::vector<core::JournalRecord> ended;
  for (size_t i = 0; i < rows.size(); ++i) {
    // The known tool that stopped the check is its last row.
    const bool tool = suspicious && i + 1 == rows.size();
    core::JournalRecord record = JournalRecordOf(rows[i], tool);
    if (tool) (void)platform::WriteSystemLog(core::RedAlertEntry(record));
    if (!record.ended) {
      checked.push_back(std::move(record));
      continue;
    }
    // Seen only through its events: it was made, then it ended.
    record.ended = false;
    ended.push_back(record);
    record.ended = true;
    ended.push_back(std::move(record));
  }
  const int64_t now = Now();
  // A check is submitted even when it listed nothing; ended connections are submitted only when
  // there are some.
  writer_->SubmitCheck(now, std::move(checked));
  if (!ended.empty()) writer_->SubmitEvents(now, std::move(ended));
  // A failure the writer has newly reported is told on the monitor's message line.
  if (auto failure = writer_->TakeNewFailure()) {
    Tell("The journal cannot be written: " + failure->text());
  }
}

void JournalRecorder::Tell(const std::string& what) { monitor_.Tell(QString::fromStdString(what)); }

}  // namespace kv::monitor
