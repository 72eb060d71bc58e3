#pragma once
// Where the program keeps its files, and who it is.

#include <cstdint>
#include <string>

#include "platform/Status.h"

namespace kv::platform {

// The directory for the capture file and the trace log. The environment
// variable "TEMP" when it is set and not empty, used as it is. Otherwise a
// directory of this user's alone, where it stays after logout (on Linux
// $XDG_CACHE_HOME/kelvaro, else ~/.cache/kelvaro): the shared temporary
// directory would let another local user plant or read our files. It is
// made, with every missing parent, when missing; it must be a directory
// (not a link) owned by the user, and is closed to everyone else. No
// directory above it may be open to someone else who could put a directory
// of their own in its place (owned by another user, or writable by others
// and not sticky). *dir is always set; a failure when the private directory
// cannot be made or is not safe.
Status DataDirectory(std::string* dir);

// dir joined to name with the platform's separator; a separator that dir
// already ends with is not doubled.
std::string JoinPath(const std::string& dir, const std::string& name);

// This program's process identifier. The process inventory leaves out the
// program's own connections by identifier, never by name.
uint32_t OwnProcessId();

// Directory holding the running executable; empty when it cannot be known.
std::string OwnExecutableDirectory();

}  // namespace kv::platform
