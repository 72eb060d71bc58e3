#pragma once
// The system's record of the software installed on it, and what it says of
// one program's file: Debian's package database on Linux (which package
// installed the file, and the MD5 it recorded of it), the file's signature on
// Windows.

#include <cstddef>
#include <memory>
#include <string>

#include "core/FileIdentity.h"
#include "platform/Status.h"

namespace kv::platform {

enum class InstalledState {
  Unknown,       // cannot be told (the file at path is not the running image, unreadable ...)
  Installed,     // installed by the system's software, as it was installed
  Changed,       // installed, but its digest differs from the one recorded then
  NotInstalled,  // no installed package holds the path
  Unsigned,      // no valid signature (Windows)
};

class InstalledFiles {
 public:
  virtual ~InstalledFiles() = default;
  // The state of the file at path (absolute, as the kernel names a running
  // image), which must be the file image: a program replaced since it was
  // started is no longer what the record describes (Unknown). Reads the
  // file to compare its digest; call it off the window's thread.
  virtual InstalledState Check(const std::string& path, const core::FileIdentity& image) const = 0;
  // How many files the record names (0 on Windows).
  virtual size_t FileCount() const = 0;
};

// The record of the system whose root directory is root ("/" for this one):
// on Linux root/var/lib/dpkg/info, each package's file list (*.list) and
// digests (*.md5sums), read once, whole; on Windows the signature check
// (root is not used). A failure when the record cannot be read at all; *files
// then still answers, Unknown for every file.
Status LoadInstalledFiles(const std::string& root, std::unique_ptr<InstalledFiles>* files);

}  // namespace kv::platform
