// The evidence bundle "save  Log" writes beside the trace log: what the
// program knew of the chosen connection, the journal's rows of its program
// and its remote computer, the last capture and this computer's facts, with
// a manifest whose digest the user writes down. Reading the journal and
// hashing our own program take a moment: off the window's thread.

#include <ctime>

#include "actions/ForensicWindow.h"
#include "core/Endpoint.h"
#include "core/ProcessId.h"
#include "evidence/EvidenceBundle.h"
#include "monitor/JournalRecorder.h"
#include "monitor/OffTheWindowThread.h"
#include "platform/ProcessDetails.h"

namespace kv::actions {
namespace {

core::ConnectionFacts FactsOf(const core::ListedConnection& row) {
  core::ConnectionFacts facts;
  facts.name = row.KnownAs.empty() ? row.Name : row.KnownAs;
  facts.path = core::ShownPath(row);
  facts.sha256 = row.Sha256;
  facts.pid = core::ParseProcessId(row.ProcessId).value_or(0);
  if (row.User) facts.user = std::to_string(*row.User);
  facts.remoteAddress = core::EndpointHost(row.Endpoint);
  facts.remotePort = core::EndpointPort(row.Endpoint);
  return facts;
}

struct BundleWork {
  std::string directory;
  evidence::EvidenceInput input;
  std::string program;
  std::optional<uint64_t> startTime;  // of the chosen connection's process
  bool listed = false;                // a listed connection was chosen
  std::string journalProblem;
  evidence::EvidenceBundle bundle;
  platform::Status status;

  BundleWork Run() const {
    BundleWork done = *this;
    if (!program.empty() || !input.connection.remoteAddress.empty()) {
      const platform::Status read = monitor::JournalRowsAbout(
          program, input.connection.remoteAddress, &done.input.journalRows);
      if (!read) done.journalProblem = read.text();
    }
    if (listed) {
      // The process's start and command line, read now (it may have ended
      // since it was listed: then its command line says so).
      platform::ProcessDetails details =
          platform::ReadProcessDetails(input.connection.pid, startTime);
      done.input.connection.startTime = details.startTime.value_or("");
      done.input.connection.startTimeProblem = details.startTimeProblem;
      done.input.connection.commandLine = details.commandLine.value_or(std::vector<std::string>{});
      done.input.connection.commandLineProblem = details.commandLineProblem;
    }
    done.input.host = platform::ReadHostFacts(input.at);
    done.status = evidence::WriteEvidenceBundle(directory, done.input, &done.bundle);
    return done;
  }
};

}  // namespace

std::string ForensicWindow::SaveEvidence(const std::string& directory) {
  BundleWork work;
  work.directory = directory;
  work.input.at = static_cast<int64_t>(std::time(nullptr));
  work.input.traceRows = rows_;
  if (evidence_.connection) {
    work.input.connection = FactsOf(*evidence_.connection);
    work.program = work.input.connection.name;
    work.listed = true;
    work.startTime = evidence_.connection->StartTime;
  } else {
    work.input.connection.remoteAddress = targetAddress_;
    work.input.connection.startTimeProblem = work.input.connection.commandLineProblem =
        "no connection was chosen: the trace is of an address alone";
  }
  if (evidence_.capture) {
    for (const core::CaptureLine& line : evidence_.capture->lines) {
      work.input.captureText += line.text + "\r\n";
    }
  }
  auto run = [&work] { return work.Run(); };
  // This window may be closed meanwhile: nothing of it is touched after.
  const BundleWork done = monitor::RunOffTheWindowThread(run);
  if (!done.status) {
    return "\n\nThe trace log is saved, but the evidence folder could not be written: " +
           done.status.text();
  }
  std::string said =
      "\n\nEvidence folder: " + done.bundle.folder +
      "\nWrite down the SHA-256 of its MANIFEST.sha256: " + done.bundle.manifestSha256;
  if (!done.bundle.zip.empty()) said += "\nThe same as one file: " + done.bundle.zip;
  if (!done.journalProblem.empty()) {
    said += "\nIts journal.csv is empty: " + done.journalProblem;
  }
  return said;
}

}  // namespace kv::actions
