// The probe and the route trace over real ICMP: the loopback, and a client,
// two routers and a target in network namespaces made here. The tracing code
// runs on this thread inside the client, where the client's hosts file names
// the routers and the target.
#include <gtest/gtest.h>

#include <regex>

#include "RecordingTraceList.h"
#include "platform/EchoService.h"
#include "platform/NameService.h"
#include "probe/Pinger.h"
#include "probe/TraceRow.h"
#include "support/RecordingMessageBox.h"
#include "support/RoutePath.h"

namespace kv::probe {
namespace {

using test::AddressOf;

struct RealPinger {
  std::unique_ptr<platform::EchoService> echo = platform::MakeEchoService();
  std::unique_ptr<platform::NameService> names = platform::MakeNameService();
  test::RecordingMessageBox messages;
  Pinger pinger{*echo, *names, messages};
};

// A row whose time is a measured round trip: everything but the number is
// exact.
void ExpectAnsweredRow(const std::string& row, int hop, const std::string& address,
                       const std::string& name) {
  const std::string blank = BuildTraceRow(hop, "", address, name);
  ASSERT_EQ(row.size() > 12 ? row.substr(0, 4) + std::string(8, ' ') + row.substr(12) : row, blank)
      << row;
  EXPECT_TRUE(std::regex_match(row.substr(4, 8), std::regex("[1-9][0-9]* ms *"))) << row;
}

TEST(TraceRouteLoopbackTest, TheLoopbackAnswersAtOnce) {
  RealPinger real;
  if (!real.echo->Send({}).opened) GTEST_SKIP() << "no ICMP socket here";
  EXPECT_GT(real.pinger.EchoTest("127.0.0.1"), 0);
  test::RecordingTraceList list;
  real.pinger.TraceRoute("127.0.0.1", 50, list);
  ASSERT_EQ(list.rows.size(), 1u);
  ExpectAnsweredRow(list.rows[0], 1, "127.0.0.1", real.pinger.HostNameOf("127.0.0.1"));
  EXPECT_EQ(list.selected, 0);
}

class TraceRouteNetTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!test::Netns::Available(&why)) GTEST_SKIP() << why;
    path_ = test::BuildRoutePath(net_, 2);
    ASSERT_TRUE(net_.ok()) << net_.error();
  }

  std::vector<std::string> TraceFromClient(const std::string& target) {
    test::RecordingTraceList list;
    EXPECT_TRUE(net_.RunIn("client", [&] { real_.pinger.TraceRoute(target, 50, list); }))
        << net_.error();
    EXPECT_TRUE(real_.messages.shown.empty());
    return list.rows;
  }

  test::Netns net_;
  test::RoutePath path_;
  RealPinger real_;
};

TEST_F(TraceRouteNetTest, EveryHopNamedUpToTheTarget) {
  for (const std::string& target : {path_.targetAddress, path_.targetName}) {
    const auto rows = TraceFromClient(target);
    ASSERT_EQ(rows.size(), 3u) << target;
    ExpectAnsweredRow(rows[0], 1, path_.routerAddresses[0], path_.routerNames[0]);
    ExpectAnsweredRow(rows[1], 2, path_.routerAddresses[1], path_.routerNames[1]);
    ExpectAnsweredRow(rows[2], 3, path_.targetAddress, path_.targetName);
  }
}

TEST_F(TraceRouteNetTest, ASilentRouterIsATimeoutRowAndTheTraceGoesOn) {
  ASSERT_TRUE(test::SilenceIcmp(net_, "r1")) << net_.error();
  const auto rows = TraceFromClient(path_.targetAddress);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "1   Timeout                 ");
  ExpectAnsweredRow(rows[1], 2, path_.routerAddresses[1], path_.routerNames[1]);
  ExpectAnsweredRow(rows[2], 3, path_.targetAddress, path_.targetName);
}

TEST_F(TraceRouteNetTest, AnUnreachableTargetEndsAtTheReportingRouter) {
  ASSERT_EQ(net_.Exec("r2", {"ip", "route", "add", "unreachable", path_.targetAddress}), 0)
      << net_.error();
  const auto rows = TraceFromClient(path_.targetAddress);
  ASSERT_EQ(rows.size(), 2u);
  ExpectAnsweredRow(rows[0], 1, path_.routerAddresses[0], path_.routerNames[0]);
  EXPECT_EQ(rows[1], BuildTraceRow(2, "Unreach", path_.routerAddresses[1], path_.routerNames[1]));
  int16_t echo = 1;
  net_.RunIn("client", [&] { echo = real_.pinger.EchoTest(path_.targetAddress); });
  EXPECT_EQ(echo, 0);
}

TEST_F(TraceRouteNetTest, ProbeResultsForExpiryAnswerAndSilence) {
  const uint32_t target = AddressOf(path_.targetAddress);
  int32_t expiredCode = 0, silentCode = 0;
  uint32_t expiredFrom = 0, silentFrom = 1;
  int16_t answered = 0, unanswered = 0;
  ASSERT_TRUE(net_.RunIn("client", [&] {
    EchoReplyRecord reply;
    int32_t timeout = -300;
    EXPECT_EQ(real_.pinger.SendEcho(target, timeout, 1, "PINGECHOICMPTEST", reply), 0);
    expiredCode = Pinger::ClassifyReply(reply, expiredFrom);
    answered = real_.pinger.EchoTest(path_.targetName);
  }));
  ASSERT_TRUE(net_.Sysctl("target", "net.ipv4.icmp_echo_ignore_all", "1"));
  ASSERT_TRUE(net_.RunIn("client", [&] {
    EchoReplyRecord reply;
    int32_t timeout = 300;
    real_.pinger.SendEcho(target, timeout, 64, "PINGECHOICMPTEST", reply);
    silentCode = Pinger::ClassifyReply(reply, silentFrom);
    unanswered = real_.pinger.EchoTest(path_.targetAddress);
  }));
  EXPECT_GE(expiredCode, 1);
  EXPECT_EQ(expiredFrom, AddressOf(path_.routerAddresses[0]));
  EXPECT_GT(answered, 0);
  EXPECT_EQ(silentCode, kHopTimeout);
  EXPECT_EQ(silentFrom, 0u);
  EXPECT_EQ(unanswered, -1);
}

}  // namespace
}  // namespace kv::probe
