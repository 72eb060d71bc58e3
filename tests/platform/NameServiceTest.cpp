// Address texts against the C library's own parser, and the real name
// service: the machine's hosts file for localhost, a namespace's hosts file
// (and no reachable DNS) for everything else.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "platform/NameService.h"
#include "support/RoutePath.h"

namespace kv::platform {
namespace {

using test::AddressOf;

TEST(AddressTextTest, InetAddrReadsWhatTheClassicParserReads) {
  struct Case {
    const char* text;
    const char* dotted;  // nullptr: not an address
  } const cases[] = {
      {"10.1.2.3", "10.1.2.3"},
      {"192.168.1.200", "192.168.1.200"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"1.2.3", "1.2.0.3"},
      {"1.2", "1.0.0.2"},
      {"16909060", "1.2.3.4"},
      {"0x7f.1", "127.0.0.1"},
      {"0X7F.0.0.01", "127.0.0.1"},
      {"010.0.0.1", "8.0.0.1"},
      {"1.2.3.4 and more", "1.2.3.4"},
      {"1.2.3.4\t", "1.2.3.4"},
      {"", nullptr},
      {"localhost", nullptr},
      {"1.2.3.4x", nullptr},
      {"256.1.1.1", nullptr},
      {"1.2.3.256", nullptr},
      {"1.2.65536", nullptr},
      {"08.1.1.1", nullptr},
      {"0x", nullptr},
      {"1.2.3.4.5", nullptr},
      {"1..2.3", nullptr},
      {"1.2.3.", nullptr},
      {".1.2.3", nullptr},
      {" 1.2.3.4", nullptr},
      {"-1.2.3.4", nullptr},
      {"4294967296", nullptr},
      {"99999999999999999999", nullptr},
  };
  for (const Case& c : cases) {
    const uint32_t expected = c.dotted != nullptr ? AddressOf(c.dotted) : 0xFFFFFFFFu;
    EXPECT_EQ(InetAddr(c.text), expected) << '"' << c.text << '"';
    // The C library's inet_addr is the reference for the grammar.
    EXPECT_EQ(InetAddr(c.text), inet_addr(c.text)) << '"' << c.text << '"';
  }
}

TEST(NameServiceTest, LocalhostFromTheMachinesHostsFile) {
  auto names = MakeNameService();
  EXPECT_EQ(names->ResolveName("localhost"), AddressOf("127.0.0.1"));
  EXPECT_EQ(names->ResolveName("127.0.0.1"), AddressOf("127.0.0.1"));
  const auto name = names->ReverseLookup(AddressOf("127.0.0.1"));
  ASSERT_TRUE(name.has_value());
  EXPECT_FALSE(name->empty());
  EXPECT_EQ(name->find('\0'), std::string::npos);
}

TEST(NameServiceTest, InsideANamespaceItsHostsFileAnswers) {
  std::string why;
  if (!test::Netns::Available(&why)) GTEST_SKIP() << why;
  test::Netns net;
  const test::RoutePath path = test::BuildRoutePath(net, 1);
  ASSERT_TRUE(net.ok()) << net.error();
  std::optional<std::string> router, stranger;
  uint32_t target = 1, dotted = 1, unknown = 1;
  ASSERT_TRUE(net.RunIn("client", [&] {
    auto names = MakeNameService();
    router = names->ReverseLookup(AddressOf(path.routerAddresses[0]));
    target = names->ResolveName(path.targetName);
    dotted = names->ResolveName("192.168.1.200");  // numeric: never asks anyone
    // Not in the hosts file, and DNS is out of reach from the namespace.
    stranger = names->ReverseLookup(AddressOf("10.213.99.99"));
    unknown = names->ResolveName("nobody.trace.test");
  })) << net.error();
  EXPECT_EQ(router, path.routerNames[0]);
  EXPECT_EQ(target, AddressOf(path.targetAddress));
  EXPECT_EQ(dotted, AddressOf("192.168.1.200"));
  EXPECT_EQ(stranger, std::nullopt);
  EXPECT_EQ(unknown, 0u);
}

}  // namespace
}  // namespace kv::platform
