#pragma once
// Folders of the user's alone on Windows: where they are, and how they are
// made and checked.

#include <string>

#include "platform/Status.h"

namespace kv::platform {

// %LOCALAPPDATA%\Kelvaro; empty when Windows knows no such folder.
std::wstring LocalKelvaroFolder();

// What to do with a folder that is ours but open to others.
enum class WhenOpen {
  Close,   // take their rights away (made by hand, or by an older version)
  Refuse,  // fail: someone may have been writing in it
};

// Makes the folder with rights for the user alone when missing; then checks
// it: a folder, not a link (reparse point), the user's, closed to others
// (see WhenOpen).
Status MakePrivateFolder(const std::wstring& folder, WhenOpen whenOpen);

}  // namespace kv::platform
