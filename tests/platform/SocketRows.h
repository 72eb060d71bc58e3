#pragma once
// Sockets of the connection table written by hand, for the tests of what the
// capture makes of them.

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "platform/ConnectionTable.h"

namespace kv::platform {

inline SocketAddress V4(std::initializer_list<uint8_t> octets, uint16_t port) {
  SocketAddress a;
  std::copy(octets.begin(), octets.end(), a.bytes.begin());
  a.port = port;
  return a;
}

// Eight 16-bit groups, as they would be written out in full.
inline SocketAddress V6(std::initializer_list<uint16_t> groups, uint16_t port, uint32_t scope = 0) {
  SocketAddress a;
  a.ipv6 = true;
  size_t i = 0;
  for (uint16_t g : groups) {
    a.bytes[i++] = static_cast<uint8_t>(g >> 8);
    a.bytes[i++] = static_cast<uint8_t>(g & 0xff);
  }
  a.port = port;
  a.scopeId = scope;
  return a;
}

inline SocketRow Tcp(SocketAddress local, SocketAddress remote, TcpState state, uint32_t pid) {
  return {Transport::Tcp, state, local, remote, pid};
}

inline SocketRow Udp(SocketAddress local, uint32_t pid) {
  return {Transport::Udp, TcpState::Closed, local, {}, pid};
}

}  // namespace kv::platform
