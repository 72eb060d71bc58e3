#pragma once
// Who the program runs as.

namespace kv::platform {

// True when the program runs with the system administrator's rights (root).
bool IsPrivilegedUser();

}  // namespace kv::platform
