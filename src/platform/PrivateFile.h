#pragma once
// Files that hold what the user did, checked before they are opened by name.

#include <string>

#include "platform/Status.h"

namespace kv::platform {

// Checks the file at path before it is opened by name: a regular file, not
// a symbolic link, belonging to this user. Rights for the group or others
// are taken away. When nothing is at path: made empty with rights for the
// user alone if create, else fine as it is (nothing to check). A failure
// says what was found instead.
Status CheckPrivateFile(const std::string& path, bool create);

}  // namespace kv::platform
