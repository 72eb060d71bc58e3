#include "platform/Privileges.h"

#include <unistd.h>

namespace kv::platform {

bool IsPrivilegedUser() { return geteuid() == 0; }

}  // namespace kv::platform
