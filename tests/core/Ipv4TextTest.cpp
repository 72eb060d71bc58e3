// The dotted text of an address, as every list, row and helper line writes it.
#include <gtest/gtest.h>

#include <cstring>

#include "core/Ipv4Text.h"
#include "support/RoutePath.h"

namespace kv::core {
namespace {

TEST(Ipv4TextTest, FirstOctetFirstPlainDecimal) {
  for (const char* dotted :
       {"127.0.0.1", "0.0.0.0", "255.255.255.255", "10.213.1.2", "1.2.3.4", "203.0.113.5"}) {
    EXPECT_EQ(Ipv4Text(test::AddressOf(dotted)), dotted);
  }
  // The lowest-addressed byte is the first octet, whatever the machine's
  // byte order.
  const uint8_t bytes[4] = {192, 0, 2, 10};
  uint32_t address = 0;
  std::memcpy(&address, bytes, sizeof address);
  EXPECT_EQ(Ipv4Text(address), "192.0.2.10");
}

}  // namespace
}  // namespace kv::core
