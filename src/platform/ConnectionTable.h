#pragma once
// The machine's TCP and UDP sockets with the processes that hold them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/CaptureReport.h"
#include "platform/Status.h"

namespace kv::platform {

enum class Transport { Tcp, Udp };

// TCP states as the connection table names them. UDP sockets have no state.
enum class TcpState {
  Closed,
  Listening,
  SynSent,
  SynReceived,
  Established,
  FinWait1,
  FinWait2,
  CloseWait,
  Closing,
  LastAck,
  TimeWait,
};

struct SocketAddress {
  bool ipv6 = false;
  // Network byte order; an IPv4 address uses the first four bytes.
  std::array<uint8_t, 16> bytes{};
  uint16_t port = 0;
  // Interface index of a link-local IPv6 address; 0 when there is none.
  uint32_t scopeId = 0;
};

struct SocketRow {
  Transport transport = Transport::Tcp;
  TcpState state = TcpState::Closed;  // meaningful for TCP only
  SocketAddress local;
  SocketAddress remote;
  // A process holding the socket; 0 when none can be named (see holder).
  uint32_t processId = 0;
  // Who holds it: the process named above, or why none is named: hidden
  // from the user who ran us, held by no process at all, or closed by its
  // program (the system finishes it alone).
  core::Holder holder = core::Holder::Process;
  // The network namespace the socket lives in, as the user should read it
  // ("netns NAME" for one named under /run/netns, else "net:[INODE]"); empty
  // for the caller's own.
  std::string space = {};
};

enum class CaptureScope {
  // Every network namespace of this machine that a process we can see runs
  // in: containers keep their connections in namespaces of their own.
  EveryNamespace,
  // The caller's own namespace alone.
  OwnNamespace,
};

// Every TCP socket (all states) and every UDP socket of this machine, IPv4
// and IPv6. A socket held by several processes gives one row per holder;
// one no process can be named for gives one row with identifier 0 and the
// reason in holder. The order is the system's. A failure when the sockets,
// or the processes holding them, cannot be read; holders hidden from the
// user are no failure.
Status ReadConnectionTable(std::vector<SocketRow>* rows,
                           CaptureScope scope = CaptureScope::EveryNamespace);

}  // namespace kv::platform
