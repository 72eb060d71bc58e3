#pragma once
// The dotted text of an IPv4 address, the one way the program writes one.

#include <cstdint>
#include <string>

namespace kv::core {

// address holds the four octets in network order, the first octet in the
// lowest-addressed byte (as the socket functions give it): "a.b.c.d" in
// plain decimal, no leading zeros. 0 gives "0.0.0.0".
std::string Ipv4Text(uint32_t address);

}  // namespace kv::core
