#pragma once
// A zip archive of a folder, by the system's archive library (libarchive on
// Linux); never a zip writer of our own.

#include <string>
#include <vector>

#include "platform/Status.h"

namespace kv::platform {

// Writes the files named in folder into a zip archive at zipPath, under
// the folder's own name ("kelvaro-evidence-.../trace.log"), readable and
// writable by the user alone. The archive appears at zipPath only once it
// is complete. A failure when any file cannot be read or the archive
// written, or where this build has no archive library.
Status ZipFolder(const std::string& folder, const std::vector<std::string>& names,
                 const std::string& zipPath);

}  // namespace kv::platform
