// Host texts to addresses and back: which path a text takes (the numeric
// parser alone, or the name service), and what comes back from the service.
#include <gtest/gtest.h>

#include "platform/NameService.h"
#include "probe/Pinger.h"
#include "support/FakeEchoService.h"
#include "support/FakeNameService.h"
#include "support/RecordingMessageBox.h"
#include "support/RoutePath.h"

namespace kv::probe {
namespace {

using test::AddressOf;

class ResolutionTest : public testing::Test {
 protected:
  test::FakeEchoService echo_;
  test::FakeNameService names_;
  test::RecordingMessageBox messages_;
  Pinger pinger_{echo_, names_, messages_};
};

TEST_F(ResolutionTest, ShortPositiveAddressesNeedNoNameService) {
  struct Case {
    std::string text;
    uint32_t address;
    int nameServiceCalls;
  } const cases[] = {
      {"10.1.2.3", AddressOf("10.1.2.3"), 0},
      {"127.0.0.1", AddressOf("127.0.0.1"), 0},
      // Fourth octet of 128 or more: negative when read signed, so asked.
      {"192.168.1.200", AddressOf("192.168.1.200"), 1},
      {"10.1.2.128", AddressOf("10.1.2.128"), 1},
      {"10.1.2.127", AddressOf("10.1.2.127"), 0},
      {"0.0.0.0", 0, 1},
      {"255.255.255.255", AddressOf("255.255.255.255"), 1},
      // A dotted text of 16 characters goes to the name service even though
      // it parses; the fake knows it under another address to show the path.
      {"10.1.2.3        ", AddressOf("10.7.7.7"), 1},
      {"sixteen.chars.ab", AddressOf("10.6.6.6"), 1},
      {"short.example", AddressOf("10.5.5.5"), 1},
      {"nobody.example", 0, 1},
      {"", 0, 1},
  };
  names_.forward["10.1.2.3        "] = AddressOf("10.7.7.7");
  names_.forward["sixteen.chars.ab"] = AddressOf("10.6.6.6");
  names_.forward["short.example"] = AddressOf("10.5.5.5");
  for (const Case& c : cases) {
    names_.forwardCalls = 0;
    EXPECT_EQ(pinger_.ResolveHost(c.text), c.address) << '"' << c.text << '"';
    EXPECT_EQ(names_.forwardCalls, c.nameServiceCalls) << '"' << c.text << '"';
  }
  EXPECT_EQ(pinger_.AddressTextOf("nobody.example"), "0.0.0.0");
  EXPECT_EQ(names_.reverseCalls, 0);
}

TEST_F(ResolutionTest, AddressTextIsExactlyTheDottedText) {
  EXPECT_EQ(Pinger::FormatAddress(AddressOf("127.0.0.1")), "127.0.0.1");
  EXPECT_EQ(Pinger::FormatAddress(AddressOf("127.0.0.1")).size(), 9u);
  EXPECT_EQ(Pinger::FormatAddress(0), "0.0.0.0");
  EXPECT_EQ(Pinger::ParseDottedAddress("not an address"), 0xFFFFFFFFu);
  EXPECT_EQ(pinger_.AddressTextOf("10.1.2.3"), "10.1.2.3");
}

TEST_F(ResolutionTest, HostNamesComeBackClean) {
  const uint32_t address = AddressOf("10.3.3.3");
  struct Case {
    std::string fromService;
    std::string name;
  } const cases[] = {
      {"host.example", "host.example"},
      {"  host.example   ", "host.example"},
      {std::string("host.example\0\0\0", 15), "host.example"},
      {std::string(300, 'a'), std::string(255, 'a')},
      {std::string(250, 'a') + "      b", std::string(250, 'a')},  // cut, then trimmed
      {"   ", ""},
  };
  for (const Case& c : cases) {
    names_.reverse[address] = c.fromService;
    EXPECT_EQ(pinger_.LookupHostName(address), c.name) << '"' << c.fromService << '"';
    EXPECT_EQ(pinger_.HostNameOf("10.3.3.3"), c.name);
  }
  EXPECT_EQ(pinger_.LookupHostName(AddressOf("10.4.4.4")), "");
  EXPECT_EQ(pinger_.HostNameOf("nobody.example"), "");
}

TEST(ResolutionRealTest, LocalhostThroughTheSystemResolver) {
  auto echo = platform::MakeEchoService();
  auto names = platform::MakeNameService();
  test::RecordingMessageBox messages;
  Pinger pinger(*echo, *names, messages);
  EXPECT_EQ(pinger.ResolveHost("localhost"), AddressOf("127.0.0.1"));
  EXPECT_EQ(pinger.AddressTextOf("localhost"), "127.0.0.1");
  const std::string name = pinger.HostNameOf("127.0.0.1");
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(name.find_first_of(std::string(" \0", 2)), std::string::npos);
}

}  // namespace
}  // namespace kv::probe
