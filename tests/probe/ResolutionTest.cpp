// Host texts to addresses and back: which path a text takes (the numeric
// parser alone, or the name service), and what comes back from the service.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/NameService.h"
#include "probe/Pinger.h"
#include "support/EventLoop.h"
#include "support/FakeEchoService.h"
#include "support/FakeNameService.h"
#include "support/NoNewThreads.h"
#include "support/RoutePath.h"

namespace kv::probe {
namespace {

using test::AddressOf;
using test::RunEventsUntil;

// The answers of the resolution routines, awaited through the event loop.
struct Answers {
  explicit Answers(Pinger& pinger) : pinger_(pinger) {}

  uint32_t ResolveHost(const std::string& host) {
    std::optional<uint32_t> address;
    pinger_.ResolveHost(host, &context_, [&](uint32_t a) { address = a; });
    EXPECT_TRUE(RunEventsUntil([&] { return address.has_value(); })) << host;
    return address.value_or(0xDEADBEEF);
  }
  std::string LookupHostName(uint32_t address) {
    std::optional<std::string> name;
    pinger_.LookupHostName(address, &context_, [&](const std::string& n) { name = n; });
    EXPECT_TRUE(RunEventsUntil([&] { return name.has_value(); }));
    return name.value_or("(no answer)");
  }
  std::string HostNameOf(const std::string& host) {
    std::optional<std::string> name;
    pinger_.HostNameOf(host, &context_,
                       [&](const std::string& n, const std::optional<ProbeFailure>& failure) {
                         EXPECT_FALSE(failure.has_value()) << host;
                         name = n;
                       });
    EXPECT_TRUE(RunEventsUntil([&] { return name.has_value(); })) << host;
    return name.value_or("(no answer)");
  }

  Pinger& pinger_;
  QObject context_;
};

class ResolutionTest : public testing::Test {
 protected:
  test::FakeEchoService echo_;
  test::FakeNameService names_;
  Pinger pinger_{echo_, names_};
  Answers answers_{pinger_};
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
    EXPECT_EQ(answers_.ResolveHost(c.text), c.address) << '"' << c.text << '"';
    EXPECT_EQ(names_.forwardCalls, c.nameServiceCalls) << '"' << c.text << '"';
    EXPECT_EQ(Pinger::NumericAddress(c.text).has_value(), c.nameServiceCalls == 0) << c.text;
  }
  EXPECT_EQ(answers_.ResolveHost("nobody.example"), 0u);
  EXPECT_EQ(names_.reverseCalls, 0);
}

TEST_F(ResolutionTest, AddressTextIsExactlyTheDottedText) {
  EXPECT_EQ(Pinger::ParseDottedAddress("not an address"), 0xFFFFFFFFu);
  EXPECT_EQ(answers_.ResolveHost("10.1.2.3"), AddressOf("10.1.2.3"));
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
      // Names are chosen by whoever runs the name server.
      {"evil\x1b[2J.example\x07", "evil\\x1b[2J.example\\x07"},
      {"two\nlines.example", "two\\x0alines.example"},
      {"caf\xe9.example", "caf\\xe9.example"},
  };
  for (const Case& c : cases) {
    names_.reverse[address] = c.fromService;
    EXPECT_EQ(answers_.LookupHostName(address), c.name) << '"' << c.fromService << '"';
    EXPECT_EQ(answers_.HostNameOf("10.3.3.3"), c.name);
  }
  EXPECT_EQ(answers_.LookupHostName(AddressOf("10.4.4.4")), "");
  EXPECT_EQ(answers_.HostNameOf("nobody.example"), "");
}

TEST_F(ResolutionTest, SlowLookupsRunSideBySide) {
  names_.delayMs = 300;
  int answered = 0;
  for (int i = 1; i <= 8; ++i) {
    pinger_.LookupHostName(AddressOf("10.4.4." + std::to_string(i)), &answers_.context_,
                           [&](const std::string&) { ++answered; });
  }
  // One after the other they would take 2.4 s.
  EXPECT_TRUE(RunEventsUntil([&] { return answered == 8; }, 1500));
}

TEST(ResolutionRealTest, LocalhostThroughTheSystemResolver) {
  auto echo = platform::MakeEchoService(platform::EchoHelperPath());
  auto names = platform::MakeNameService();
  Pinger pinger(*echo, *names);
  Answers answers(pinger);
  EXPECT_EQ(answers.ResolveHost("localhost"), AddressOf("127.0.0.1"));
  const std::string name = answers.HostNameOf("127.0.0.1");
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(name.find_first_of(std::string(" \0", 2)), std::string::npos);
}

TEST_F(ResolutionTest, WithoutAThreadForItsLookupARoutineSaysWhyAtOnceAndNeverCallsBack) {
  if (const std::string why = test::WhyNoThreadLimit(); !why.empty()) GTEST_SKIP() << why;
  test::TestUser user;
  ASSERT_TRUE(user.ok()) << user.error();
  names_.forward["host.example"] = AddressOf("10.1.2.3");
  names_.reverse[AddressOf("10.1.2.3")] = "host.example";
  QObject context;
  int calls = 0;
  const auto named = [&](const std::string&) { ++calls; };
  const auto namedOrNot = [&](const std::string&, const std::optional<ProbeFailure>&) { ++calls; };
  const auto resolved = [&](uint32_t) { ++calls; };
  const struct {
    const char* what;
    std::function<platform::Status()> start;
  } cases[] = {
      {"ResolveHost of a name",
       [&] { return pinger_.ResolveHost("host.example", &context, resolved); }},
      {"LookupHostName",
       [&] { return pinger_.LookupHostName(AddressOf("10.1.2.3"), &context, named); }},
      {"HostNameOf an address",
       [&] { return pinger_.HostNameOf("10.1.2.3", &context, namedOrNot); }},
      {"HostNameOf a name",
       [&] { return pinger_.HostNameOf("host.example", &context, namedOrNot); }},
      {"EchoTest",
       [&] {
         return pinger_.EchoTest(
             "host.example", &context,
             [&](const EchoOutcome&, const std::optional<ProbeFailure>&) { ++calls; });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Status started;
    {
      const test::NoNewThreads limit(user);
      ASSERT_TRUE(limit.ok());
      started = c.start();
    }
    ASSERT_FALSE(started) << "started without a thread";
    EXPECT_NE(started.text().find("cannot start a thread"), std::string::npos) << started.text();
  }
  // Nothing comes back later: the caller tells the user.
  RunEventsUntil([] { return false; }, 200);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(names_.forwardCalls + names_.reverseCalls, 0);
  EXPECT_EQ(answers_.HostNameOf("host.example"), "host.example") << "with threads again";
}

}  // namespace
}  // namespace kv::probe
