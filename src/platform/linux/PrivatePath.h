#pragma once
// Whether a directory of one user's alone can be kept at a path: its owner
// and mode are not enough when a directory above it can be changed by someone
// else, who could then move it away and put their own in its place.

#include <sys/types.h>

#include <string>

#include "platform/Status.h"

namespace kv::platform {

// Checks every directory on the way from "/" to dir, following symbolic links
// as the system does when it opens dir. Each must belong to user or to root,
// and must not be writable by its group or by others, unless it is sticky
// (like /tmp) and the entry it holds on the way belongs to user or to root.
// The entry of dir itself is checked in its parent but not followed: what
// dir is (a directory of user's, not a link) is the caller's to check. A part
// of the way that does not exist yet ends the check: whoever makes it makes
// it closed. A failure says which directory is not safe and why.
Status CheckWayToPrivateDirectory(const std::string& dir, uid_t user);

// What to do with a private directory that is ours but open to others.
enum class WhenOpen {
  Close,   // take the rights away (made by hand, or by an older version)
  Refuse,  // fail: someone may have been writing in it
};

// Makes dir, with every missing parent, closed to others, once the way to
// it is found safe; then checks dir itself: a directory, not a link,
// belonging to user, and not open to others (see WhenOpen).
Status MakePrivateDirectory(const std::string& dir, uid_t user, WhenOpen whenOpen);

// The user's home directory ($HOME when absolute, else the password
// database); empty when there is none.
std::string HomeDirectory();

// $variable/kelvaro when the variable holds an absolute path (relative
// values are invalid for the XDG variables and ignored), else
// ~/underHome/kelvaro; empty without a home.
std::string XdgDirectory(const char* variable, const char* underHome);

}  // namespace kv::platform
