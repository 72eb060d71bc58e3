/*
 * Strips the port from an endpoint row, and takes a bracketed IPv6 address from between its
 * brackets.
 */
#include "actions/RemoteAddress.h"

namespace kv::actions {

std::string RemoteAddressOf(const std::string& endpoint) {
  if (endpoint.starts_with('[')) {
    const auto close = endpoint.find(']');
    if (close != std::string::npos) return endpoint.substr(1, close - 1);
  }
  const auto colon = endpoint.find(':');
  return colon == std::string::npos ? endpoint : endpoint.substr(0, colon);
}

}  // namespace kv::actions
