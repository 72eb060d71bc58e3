#pragma once
// TCP services for the tests, in the test hosts of Netns: a listening socket,
// and a service that accepts every connection and holds it open, so the
// connections made to it stay established until their clients end.

#include <netinet/in.h>
#include <sys/types.h>

#include <string>

#include "support/Netns.h"

namespace kv::test {

// A listening TCP socket on port in the calling thread's namespace; -1 on
// failure. Plain system calls only: it also runs in forked children.
int ListenTcp(in_addr_t address, int port);

// Starts, in the host, a child of the test that listens on port (every
// address) and accepts every connection, keeping each open until it is
// stopped; returns once it listens. Its pid, or -1 (see net.error()).
pid_t StartHoldingService(Netns& net, const std::string& label, int port);

// The same, but each connection is closed once its client closed it, so the
// client's socket ends at once, not after a time-out.
pid_t StartClosingService(Netns& net, const std::string& label, int port);

// True once the child pid has ended (it is left to be reaped).
bool HasEnded(pid_t pid);

}  // namespace kv::test
