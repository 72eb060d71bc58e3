/*
 * Writes an evidence bundle. Five texts are built from the input and written into a fresh hidden
 * staging folder, and each one's SHA-256 goes into a manifest written beside them. Only after
 * every file and the manifest are written is the folder renamed to its timestamped name. A failure
 * before that rename removes the staging folder. The zip is made from the final folder afterwards,
 * and its failure is only recorded in zipStatus.
 */
#include "evidence/EvidenceBundle.h"

#include <utility>

#include "core/JournalExport.h"
#include "core/JsonText.h"
#include "core/TraceLog.h"
#include "core/UtcTime.h"
#include "core/Version.h"
#include "platform/Digest.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/ZipArchive.h"

namespace kv::evidence {
namespace {

constexpr const char* kManifest = "MANIFEST.sha256";
// Bounds the attempts at both steps: staging suffixes run from 0 to 99, and final names from name
// through name-100.
constexpr int kMostSameMoment = 100;

// A new hidden folder in directory to fill: its path into *staging.
platform::Status MakeStaging(const std::string& directory, const std::string& name,
                             std::string* staging) {
  platform::Status made;
  // A folder that cannot be made, such as one left by an earlier run, moves on to the next suffix;
  // after 100 tries the last failure is returned.
  for (int attempt = 0; attempt < kMostSameMoment; ++attempt) {
    *staging = platform::JoinPath(directory, "." + name + ".partial-" + std::to_string(attempt));
    made = platform::MakeNewPrivateFolder(*staging);
    if (made) return made;
  }
  return made;
}

// Renames staging to name, or name-2, name-3 ... when taken: the final path.
platform::Status PutInPlace(const std::string& staging, const std::string& directory,
                            const std::string& name, std::string* folder) {
  platform::Status renamed;
  // Attempt 1 takes the bare name, attempt 2 gives name-2, and so on.
  for (int attempt = 1; attempt <= kMostSameMoment; ++attempt) {
    *folder =
        platform::JoinPath(directory, attempt == 1 ? name : name + "-" + std::to_string(attempt));
    renamed = platform::RenameFolder(staging, *folder);
    if (renamed) return renamed;
  }
  return renamed;
}

}  // namespace

std::vector<std::string> EvidenceFileNames() {
  return {"trace.log", "connection.json", "journal.csv", "capture.txt", "host.json", kManifest};
}

std::string HostJson(const platform::HostFacts& host) {
  core::JsonObject object;
  object.Add("host_name", host.hostName)
      .Add("system", host.system)
      .Add("kernel", host.kernel)
      .Add("program_version", KV_VERSION_TEXT)
      .Add("program", host.executable)
      .Add("program_sha256", host.executableSha256)
      .Add("time_zone", host.timeZone)
      .Add("utc_offset_seconds", host.utcOffsetSeconds);
  return object.Text() + "\n";
}

platform::Status WriteEvidenceBundle(const std::string& directory, const EvidenceInput& input,
                                     EvidenceBundle* bundle) {
  *bundle = {};
  // Names and contents pair by index; contents has five entries, so the loop never reaches
  // kManifest, the sixth name.
  const std::vector<std::string> names = EvidenceFileNames();
  const std::vector<std::string> contents = {
      core::TraceLogText(input.traceRows), core::ConnectionJson(input.connection),
      core::JournalCsv(input.journalRows), input.captureText, HostJson(input.host)};
  const std::string name = "kelvaro-evidence-" + core::UtcCompactText(input.at);
  std::string staging;
  if (platform::Status made = MakeStaging(directory, name, &staging); !made) return made;
  std::vector<std::pair<std::string, std::string>> digests;
  platform::Status written;
  // The loop stops at the first failed write. An empty digest counts as a failure, so the manifest
  // never lists a file without its hash.
  for (size_t i = 0; written && i < contents.size(); ++i) {
    written = platform::WriteFileAtomically(platform::JoinPath(staging, names[i]), contents[i]);
    digests.emplace_back(names[i], platform::Sha256Hex(contents[i]));
    if (written && digests.back().second.empty()) {
      written = platform::Status::Failure("cannot compute the SHA-256 of " + names[i]);
    }
  }
  // The manifest text is built even after a failure, but it is written only when all five files
  // were.
  const std::string manifest = core::ManifestText(digests);
  if (written)
    written = platform::WriteFileAtomically(platform::JoinPath(staging, kManifest), manifest);
  std::string folder;
  if (written) written = PutInPlace(staging, directory, name, &folder);
  if (!written) {
    platform::RemoveFolder(staging, names);
    return written;
  }
  bundle->folder = folder;
  // Hashed from the same manifest text that was written to the file.
  bundle->manifestSha256 = platform::Sha256Hex(manifest);
  // The zip is made only once the folder is in place; a zip failure still returns success.
  bundle->zipStatus = platform::ZipFolder(folder, names, folder + ".zip");
  if (bundle->zipStatus) bundle->zip = folder + ".zip";
  return {};
}

}  // namespace kv::evidence
