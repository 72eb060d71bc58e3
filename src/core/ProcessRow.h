#pragma once
// One process of the system's process table.

#include <cstdint>
#include <optional>
#include <string>

#include "core/FileIdentity.h"

namespace kv::core {

// Any field may be missing (unreadable, or the process ended while it was
// read). Texts are the bytes the system gave, not yet made fit to show.
struct ProcessRow {
  std::optional<std::string> Name;            // the program's file name
  std::optional<std::string> ExecutablePath;  // full path of the executable
  std::optional<uint32_t> ProcessId;
  // When the process started, in the system's own unit (clock ticks since
  // boot on Linux, a FILETIME on Windows). With the identifier it names one
  // process: an identifier can be reused, the pair cannot.
  std::optional<uint64_t> StartTime;
  // The user it runs as, and the file its image was loaded from (which stays
  // the same file when it is renamed, replaced or deleted since).
  std::optional<uint32_t> User = std::nullopt;
  std::optional<FileIdentity> Image = std::nullopt;
  // When that file last changed (its status change time, in the unit of
  // core::ImageKey). A process may write new content into the file it runs
  // and run it again: same identifier, start and file, other program; this
  // time tells the two apart. Missing where the system has no such case.
  std::optional<int64_t> ImageChanged = std::nullopt;
};

}  // namespace kv::core
