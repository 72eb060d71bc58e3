#pragma once
// The remote address of a connection row: its endpoint without the port.

#include <string>

namespace kv::actions {

// "203.0.113.5:443" gives "203.0.113.5": everything before the first ":",
// so a row starting with ":" gives "". An IPv6 endpoint "[2001:db8::1]:443"
// gives the address between the brackets. A row without ":" is taken whole.
std::string RemoteAddressOf(const std::string& endpoint);

}  // namespace kv::actions
