#pragma once
// The Linux process control, with the variant used where the kernel has no
// process file descriptors (before 5.3), so both can be exercised.

#include <memory>

#include "platform/ProcessControl.h"

namespace kv::platform {

// Signals by plain process identifier (kill(2)). A handle cannot pin the
// process: an identifier reused between Open and Terminate is not noticed.
std::unique_ptr<ProcessControl> MakeSignalProcessControl();

}  // namespace kv::platform
