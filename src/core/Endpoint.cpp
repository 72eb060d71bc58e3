#include "core/Endpoint.h"

#include <charconv>

namespace kv::core {
namespace {

// "127" followed by three more dotted decimal octets.
bool IsLoopbackV4(std::string_view host) {
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  int digits = 0;
  for (const char c : host) {
    if (c == '.') {
      if (digits == 0) return false;
      ++dots;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 3) return false;
    } else {
      return false;
    }
  }
  return dots == 3 && digits > 0;
}

}  // namespace

std::string EndpointHost(std::string_view endpoint) {
  if (endpoint.starts_with('[')) {
    const auto close = endpoint.find(']');
    if (close != std::string_view::npos) return std::string(endpoint.substr(1, close - 1));
  }
  return std::string(endpoint.substr(0, endpoint.find(':')));
}

bool IsLoopbackHost(std::string_view host) {
  if (host == "::1" || host == "0:0:0:0:0:0:0:1") return true;
  for (const std::string_view mapped : {"::ffff:", "::FFFF:"}) {
    if (host.starts_with(mapped)) return IsLoopbackV4(host.substr(mapped.size()));
  }
  return IsLoopbackV4(host);
}

uint16_t EndpointPort(std::string_view endpoint) {
  const size_t colon = endpoint.rfind(':');
  uint16_t port = 0;
  if (colon != std::string_view::npos) {
    std::from_chars(endpoint.data() + colon + 1, endpoint.data() + endpoint.size(), port);
  }
  return port;
}

}  // namespace kv::core
