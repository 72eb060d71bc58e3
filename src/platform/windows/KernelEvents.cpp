#include "platform/KernelEvents.h"

namespace kv::platform {

// Windows tells of connections as they are made only through event tracing,
// and only to administrators; the program does not use it yet.
std::optional<std::string> KernelEventsUnavailable() {
  return std::string("this version does not read Windows' connection events");
}

std::string EventsHelperPath() { return {}; }

std::string NetworkNamespaceOf(uint64_t) { return {}; }

}  // namespace kv::platform
