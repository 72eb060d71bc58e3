// Remote endpoints: their address part, and which ones are this machine.

#include <gtest/gtest.h>

#include "core/Endpoint.h"

namespace kv::core {
namespace {

TEST(EndpointHost, TakesTheAddressWithoutThePort) {
  const std::pair<std::string, std::string> cases[] = {
      {"203.0.113.5:443", "203.0.113.5"},
      {":443", ""},
      {"[2001:db8::1]:443", "2001:db8::1"},
      {"[::ffff:192.0.2.1]:80", "::ffff:192.0.2.1"},
      {"192.0.2.1", "192.0.2.1"},  // no port at all
      {"", ""},
      {"[2001:db8::1", "[2001"},  // no closing bracket: up to the first ":"
  };
  for (const auto& [endpoint, address] : cases) {
    EXPECT_EQ(EndpointHost(endpoint), address) << endpoint;
  }
}

TEST(EndpointHost, LoopbackIsTheWholeOf127AndIpv6Loopback) {
  for (const char* host : {"127.0.0.1", "127.255.3.4", "::1", "0:0:0:0:0:0:0:1", "::ffff:127.0.0.9",
                           "::FFFF:127.1.2.3"}) {
    EXPECT_TRUE(IsLoopbackHost(host)) << host;
  }
  for (const char* host : {"128.0.0.1", "127.0.0", "127.0.0.1.5", "127.0.0.1234", "::2",
                           "::ffff:10.0.0.1", "  127.0.0.1", "", "127..0.1"}) {
    EXPECT_FALSE(IsLoopbackHost(host)) << host;
  }
}

TEST(EndpointPort, IsTheNumberAfterTheLastColon) {
  const struct {
    const char* endpoint;
    uint16_t port;
  } cases[] = {{"203.0.113.5:443", 443}, {"[2001:db8::1]:8080", 8080},
               {"10.0.0.2:0", 0},        {"no port", 0},
               {"1.2.3.4:", 0},          {"1.2.3.4:99999", 0}};
  for (const auto& c : cases) EXPECT_EQ(EndpointPort(c.endpoint), c.port) << c.endpoint;
}

}  // namespace
}  // namespace kv::core
