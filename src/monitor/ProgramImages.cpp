// Who a listed program is beyond its name: each image is read once, off the
// window's thread, for its SHA-256 and where it came from. The window never
// waits for it: a check lists a new program at once, and the next check (or
// one started as soon as a known tool's hash is found) shows what was found.

#include <QMetaObject>
#include <QStringList>

#include "core/ImageName.h"
#include "core/ImageRequests.h"
#include "core/ProcessId.h"
#include "monitor/ConnectionMonitor.h"
#include "platform/ImageInspector.h"
#include "platform/KnownToolsFiles.h"
#include "ui/Form1.h"

namespace kv::monitor {
namespace {

// Findings kept, and images asked for, at most: past that they start afresh
// (a program is then read again, from the worker's own cache).
constexpr size_t kImagesKept = 8192;

constexpr const char* kHashNotReadable = "(hash not readable)";

// How long a program whose image could not be read shows so before it is
// read again: the file may have changed while it was read, or the capture
// helper was busy. A program that keeps its image from being read is read
// again and again, its row marked meanwhile.
constexpr int64_t kReadAgainAfterMs = 30000;

}  // namespace

void ConnectionMonitor::StartIdentities() {
  const core::KnownToolsText added = platform::LoadKnownToolsFiles(platform::KnownToolsFilePaths());
  tools_ = core::KnownTools(added.tools);
  QStringList said;
  for (const std::string& error : added.errors) said << QString::fromStdString(error);

  inspector_ = std::make_unique<platform::ImageInspector>(
      platform::SystemImageRoutes(settings_.HashHelperPath),
      [this](platform::ImageFindings findings) {
        // On the worker's thread: the findings go to the window's. Once the
        // monitor is gone, nothing is delivered.
        QMetaObject::invokeMethod(
            this, [this, findings = std::move(findings)] { TakeImageFindings(findings); },
            Qt::QueuedConnection);
      });
  if (const platform::Status started = inspector_->Start(); !started) {
    inspector_.reset();
    said << QStringLiteral("Programs' hashes cannot be read: ") +
                QString::fromStdString(started.text());
  }
  for (const QString& notice : said) Tell(notice);
}

void ConnectionMonitor::RequestImages(const std::vector<core::ListedConnection>& rows) {
  if (!inspector_) return;
  for (core::ImageWanted& image :
       core::ImagesToRead(rows, *imageFacts_, &imagesAsked_, kImagesKept, clock_.elapsed())) {
    inspector_->Inspect(
        {image.of.pid, image.of.image, std::move(image.path), image.of.start, image.of.changed});
  }
}

void ConnectionMonitor::TakeImageFindings(const platform::ImageFindings& findings) {
  const core::ImageOf key{findings.request.pid, findings.request.image, findings.request.start,
                          findings.request.changed};
  imagesAsked_.erase(key);
  // The map a pass reads is its own: a finding that comes while one runs
  // goes into a copy.
  if (imageFacts_.use_count() > 1) {
    imageFacts_ = std::make_shared<core::ImageFactsMap>(*imageFacts_);
  }
  if (imageFacts_->size() >= kImagesKept) imageFacts_->clear();
  core::ImageFacts& facts = (*imageFacts_)[key];
  facts.sha256 = findings.status ? findings.sha256 : std::string();
  facts.mark =
      !findings.mark.empty() ? findings.mark : (findings.status ? std::string() : kHashNotReadable);
  facts.originalName = findings.originalName;
  facts.program = findings.loadedProgram;
  facts.readAgainAtMs = findings.status ? 0 : clock_.elapsed() + kReadAgainAfterMs;

  std::optional<std::string_view> sha256;
  if (!facts.sha256.empty()) sha256 = facts.sha256.str();
  // Matched once here, not for each row of every check. A program run
  // through the loader is named here for the first time: its name counts.
  facts.knownTool = tools_.Match(core::FileNameOf(facts.program), sha256, facts.originalName);
  if (!*facts.knownTool) return;
  // A known tool under another name: red within a moment, not at the next
  // tick (there is none while the watch is off).
  for (size_t row = 0; row < state_.Listed.ConnectionCount(); ++row) {
    const core::ListedConnection* listed = state_.Listed.ConnectionAt(static_cast<int>(row));
    if (listed->Image == key.image && listed->ImageChanged == key.changed &&
        listed->ProcessId == std::to_string(key.pid) &&
        listed->StartTime.value_or(0) == key.start) {
      // Listed afresh, as a tick lists; after the pass that runs now, whose
      // rows were read before this was known.
      if (passRunning_) {
        recheckAfterPass_ = true;
        return;
      }
      clearBeforePass_ = true;
      VerifyConnections();
      return;
    }
  }
}

}  // namespace kv::monitor
