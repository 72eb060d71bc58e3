#pragma once
// Remote endpoints as the connection lists write them: "203.0.113.5:443",
// "[2001:db8::1]:443".

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::core {

// The address part of an endpoint: everything before the first ":", so
// "203.0.113.5:443" gives "203.0.113.5" and ":443" gives ""; an IPv6 endpoint
// in brackets gives the address between them; a text without ":" is taken
// whole.
std::string EndpointHost(std::string_view endpoint);

// The port part of an endpoint: the digits after its last ":"; 0 when
// there are none or they are no port.
uint16_t EndpointPort(std::string_view endpoint);

// 127.0.0.0/8, ::1, and IPv4-mapped 127.0.0.0/8.
bool IsLoopbackHost(std::string_view host);

}  // namespace kv::core
