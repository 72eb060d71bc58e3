#pragma once
// An evidence bundle: what the program knew of a connection at one moment,
// in a folder of files a complaint can carry, each file's SHA-256 in a
// manifest that `sha256sum -c MANIFEST.sha256` checks:
//
//   kelvaro-evidence-20261213T154222Z/
//     trace.log        the trace rows, as the trace log holds them
//     connection.json  the program behind the connection (core/EvidenceText.h)
//     journal.csv      the journal's rows for that program or remote (CSV)
//     capture.txt      the last check's capture, as the helper wrote it
//     host.json        this computer, the program's version and SHA-256, the
//                      time zone and its offset from UTC
//     MANIFEST.sha256  the digests of the five files above
//
// and, where the build has an archive library, a zip of the folder beside it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/EvidenceText.h"
#include "core/JournalRecord.h"
#include "platform/HostFacts.h"
#include "platform/Status.h"

namespace kv::evidence {

struct EvidenceInput {
  int64_t at = 0;  // the moment of the bundle, seconds since 1970 UTC
  std::vector<std::string> traceRows;
  core::ConnectionFacts connection;
  std::vector<core::JournalRow> journalRows;
  std::string captureText;
  platform::HostFacts host;  // platform::ReadHostFacts(at)
};

struct EvidenceBundle {
  std::string folder;          // the bundle's full path
  std::string manifestSha256;  // the SHA-256 of MANIFEST.sha256 itself
  std::string zip;             // the archive's path; empty when none was made
  platform::Status zipStatus;  // why there is no archive
};

// The file names inside the bundle, MANIFEST.sha256 last.
std::vector<std::string> EvidenceFileNames();

// host.json for the facts, with the program's version.
std::string HostJson(const platform::HostFacts& host);

// Writes the bundle in directory. Its files are written in a hidden folder
// first and the folder renamed into place once all of them and the manifest
// are complete; a bundle of that moment already there gets "-2", "-3" ...
// after its name. On failure nothing is left behind and *bundle is empty:
// a partial bundle is never handed out. The zip is made last; failing to
// make it fails nothing (bundle->zipStatus says why).
platform::Status WriteEvidenceBundle(const std::string& directory, const EvidenceInput& input,
                                     EvidenceBundle* bundle);

}  // namespace kv::evidence
