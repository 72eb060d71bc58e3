#pragma once
// Folders made whole or not at all: a new private folder, filled, then
// renamed into place.

#include <string>
#include <vector>

#include "platform/Status.h"

namespace kv::platform {

// Makes the folder path, with rights for the user alone. Fails when
// anything is at path already.
Status MakeNewPrivateFolder(const std::string& path);

// Renames the folder from to to. Fails, leaving both as they were, when
// anything is at to already (never replaces).
Status RenameFolder(const std::string& from, const std::string& to);

// Removes the files named in folder, then folder itself (when it is empty
// then). Best effort: for cleaning up after a failure.
void RemoveFolder(const std::string& folder, const std::vector<std::string>& names);

}  // namespace kv::platform
