#pragma once
// Who a process is, beyond its identifier: what the capture helper, which
// may read every process, hands the program with each capture.

#include <cstdint>
#include <vector>

#include "core/ProcessRow.h"

namespace kv::platform {

// Name, executable path, start time, user and image file of each process
// named, as far as this process may read them. Processes that have ended are
// left out; the order is that of ids.
std::vector<core::ProcessRow> ReadProcessIdentities(const std::vector<uint32_t>& ids);

}  // namespace kv::platform
