#pragma once
// Whole-file writes that never leave a half-written file behind, and reads of
// a file the program itself wrote.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/FileIdentity.h"
#include "platform/Status.h"

namespace kv::platform {

using core::FileIdentity;

// Writes data to a new temporary file in the directory of path, readable and
// writable by the user alone, then renames it over path. A symbolic link at
// path is replaced, never followed. On success *written (when given) is the
// identity of the file now at path. On failure the file at path is left as it
// was.
Status WriteFileAtomically(const std::string& path, std::string_view data,
                           FileIdentity* written = nullptr);

// Reads the whole file at path into *content, but only when it is the file
// expected: never through a symbolic link, never waiting on a pipe or device,
// and only a regular file that is exactly `expected`, owned by this user and
// writable by nobody else, of at most maxBytes. Anything else is a failure
// saying what was found instead, with *content empty.
Status ReadOwnFile(const std::string& path, const FileIdentity& expected, size_t maxBytes,
                   std::string* content);

}  // namespace kv::platform
