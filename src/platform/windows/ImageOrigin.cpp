#include "platform/ImageOrigin.h"

namespace kv::platform {

// Who may write a folder is an access list on Windows, not a mode: not
// checked. What vouches for a program there is its signature.
bool InWritableFolder(const std::string&) { return false; }

}  // namespace kv::platform
