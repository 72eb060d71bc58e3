#pragma once
// Connections as the kernel makes them: where the events helper is, why this
// system cannot give them, and how its namespaces are named on the rows.

#include <cstdint>
#include <optional>
#include <string>

namespace kv::platform {

// Why this system gives no connection events to the program, in words for
// the user; nullopt where the events helper may be tried (it may still fail
// and say why).
std::optional<std::string> KernelEventsUnavailable();

// The events helper `vantrel-events`, as HelperProgramPath finds it.
std::string EventsHelperPath();

// How a row shows the network namespace with this inode: empty for this
// program's own, "netns NAME" for one named under /run/netns, else
// "net:[INODE]".
std::string NetworkNamespaceOf(uint64_t inode);

}  // namespace kv::platform
