#pragma once
// The text of one route-trace row: hop number, time, address and host name,
// the first three left-aligned and padded with spaces to 4, 8 and 16
// characters, the name not padded.

#include <cstdint>
#include <string>

namespace kv::probe {

// hop, then time (EchoReading::timeText), then address (empty when no node answered), then name. A
// field longer than its width is kept whole, with no padding.
std::string BuildTraceRow(int32_t hop, const std::string& time, const std::string& address,
                          const std::string& hostName);

}  // namespace kv::probe
