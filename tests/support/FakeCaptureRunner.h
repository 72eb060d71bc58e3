#pragma once
// A capture helper that writes nothing itself: it reports the file the test
// has put at the capture path as what it captured (its TCP and UDP lines as
// sockets, held as test::ReportOf says, their holders' identities from
// holders), or the failure it is told to report. It ends at once, inside
// Start, unless told to stay running.

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/CaptureText.h"
#include "monitor/CaptureRunner.h"
#include "platform/ProcessIdentity.h"
#include "support/CaptureLines.h"

namespace kv::test {

class FakeCaptureRunner : public monitor::CaptureRunner {
 public:
  void Start(const std::string& path, Done done) override {
    if (Running()) return;
    starts.push_back(path);
    done_ = std::move(done);
    path_ = path;
    if (!holdRunning) Finish();
  }
  bool Running() const override { return static_cast<bool>(done_); }
  void Abandon() override {
    ++abandoned;
    failure = "stopped";
    Finish();
  }

  // Ends the capture on its way as the settings below say (or as Prepare
  // read them).
  void Finish() {
    core::CaptureOutcome outcome = prepared_ ? std::move(*prepared_) : Outcome();
    prepared_.reset();
    Done done = std::move(done_);
    done_ = nullptr;
    if (done) done(outcome);
  }
  // Reads the capture file at path now and keeps what the next capture reports: a
  // large capture's making is then not counted in the helper's run, which a
  // capture must finish within to be fresh.
  void Prepare(const std::string& path) {
    path_ = path;
    prepared_ = Outcome();
  }

 private:
  core::CaptureOutcome Outcome() const {
    core::CaptureOutcome outcome;
    std::ifstream in(path_, std::ios::binary);
    if (failure) {
      outcome.error = *failure;
    } else if (!in) {
      outcome.error = "no capture file at " + path_;
    } else {
      std::stringstream text;
      text << in.rdbuf();
      const std::vector<std::string> lines = core::SplitCaptureLines(text.str());
      core::CaptureReport report =
          ReportOf(lines, holders ? *holders : platform::ReadProcessIdentities(IdsIn(lines)));
      if (edit) edit(report);
      outcome.ok = true;
      if (asOutput) {
        outcome.output = std::make_shared<const std::string>(FormatCaptureReport(report));
      } else {
        outcome.report = std::make_shared<const core::CaptureReport>(std::move(report));
      }
    }
    return outcome;
  }

 public:
  std::vector<std::string> starts;     // the capture path of every start
  std::optional<std::string> failure;  // reported instead of a capture
  // The processes the report names as holders (a fake process table's
  // rows); when null, those of this machine, as the system shows them.
  const std::vector<core::ProcessRow>* holders = nullptr;
  // Changes the report before it is handed over (holders, namespaces).
  std::function<void(core::CaptureReport&)> edit;
  // Hands the report over as the real helper does: as its output, to be read
  // by the pass.
  bool asOutput = false;
  bool holdRunning = false;  // Start leaves the capture running
  int abandoned = 0;

 private:
  // The identifiers the capture's open connections name.
  static std::vector<uint32_t> IdsIn(const std::vector<std::string>& lines) {
    std::vector<uint32_t> ids;
    for (const std::string& line : lines) {
      const core::ConnectionRow row = core::CutCaptureLine(line);
      if (row.IsOpen) ids.push_back(static_cast<uint32_t>(std::stoul(row.ScanProcessId)));
    }
    return ids;
  }

  Done done_;
  std::string path_;
  std::optional<core::CaptureOutcome> prepared_;
};

}  // namespace kv::test
