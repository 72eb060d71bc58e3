// The probe and the route trace over real ICMP: the loopback, and a client,
// two routers and a target in network namespaces made here, through either
// way of sending echo requests (datagram socket, echo helper). The tracing
// code runs on this thread inside the client, where the client's hosts file
// names the routers and the target; it waits through the event loop.
#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <optional>
#include <regex>

#include "RecordingTraceRows.h"
#include "platform/EchoService.h"
#include "platform/NameService.h"
#include "probe/EchoChannel.h"
#include "probe/Pinger.h"
#include "probe/TraceRow.h"
#include "support/EchoWays.h"
#include "support/EventLoop.h"
#include "support/RoutePath.h"

namespace kv::probe {
namespace {

using test::AddressOf;
using test::EchoWay;
using test::RunEventsUntil;

struct RealPinger {
  std::unique_ptr<platform::EchoService> echo = test::MakeBuiltEchoService();
  std::unique_ptr<platform::NameService> names = platform::MakeNameService();
  Pinger pinger{*echo, *names};
  QObject context;
  std::optional<ProbeFailure> failure;  // what the last trace could not do

  std::vector<std::string> Trace(const std::string& target) {
    test::RecordingTraceRows sink;
    bool finished = false;
    pinger.TraceRoute(target, 50, sink, &context, [&](const std::optional<ProbeFailure>& f) {
      finished = true;
      failure = f;
    });
    EXPECT_TRUE(RunEventsUntil([&] { return finished; }, 30000)) << target;
    return sink.rows;
  }

  int16_t Echo(const std::string& host) {
    std::optional<int16_t> result;
    pinger.EchoTest(host, &context,
                    [&](const EchoOutcome& outcome, const std::optional<ProbeFailure>&) {
                      result = ReadingOf(outcome).echoTestResult;
                    });
    EXPECT_TRUE(RunEventsUntil([&] { return result.has_value(); })) << host;
    return result.value_or(-99);
  }
};

// A row whose time is a measured round trip: everything but the number is
// exact.
void ExpectAnsweredRow(const std::string& row, int hop, const std::string& address,
                       const std::string& name) {
  const std::string blank = BuildTraceRow(hop, "", address, name);
  ASSERT_EQ(row.size() > 12 ? row.substr(0, 4) + std::string(8, ' ') + row.substr(12) : row, blank)
      << row;
  EXPECT_TRUE(std::regex_match(row.substr(4, 8), std::regex("[0-9]+ ms *"))) << row;
}

TEST(TraceRouteLoopbackTest, TheLoopbackAnswersAtOnce) {
  RealPinger real;
  const platform::EchoRequest probe{AddressOf("127.0.0.1"), 64, 2000, ""};
  if (!platform::SendAndWait(*real.echo, probe).opened) GTEST_SKIP() << "no ICMP socket here";
  EXPECT_GT(real.Echo("127.0.0.1"), 0) << "a reply within the millisecond is still an answer";
  // Under a millisecond, the row says so: 0 ms (a busy machine may take
  // longer once; not three times).
  std::vector<std::string> rows;
  for (int run = 0; run < 3; ++run) {
    rows = real.Trace("127.0.0.1");
    ASSERT_EQ(rows.size(), 1u);
    if (rows[0].substr(4, 8) == "0 ms    ") break;
  }
  EXPECT_EQ(rows[0], "1   0 ms    127.0.0.1       " + rows[0].substr(28)) << rows[0];
}

class TraceRouteNetTest : public testing::TestWithParam<EchoWay> {
 protected:
  void SetUp() override {
    std::string why;
    if (!test::Netns::Available(&why)) GTEST_SKIP() << why;
    path_ = test::BuildRoutePath(net_, 2);
    ASSERT_TRUE(test::UseEchoWay(net_, "client", GetParam()));
    ASSERT_TRUE(net_.ok()) << net_.error();
  }

  std::vector<std::string> TraceFromClient(const std::string& target) {
    std::vector<std::string> rows;
    EXPECT_TRUE(net_.RunIn("client", [&] { rows = real_.Trace(target); })) << net_.error();
    EXPECT_FALSE(real_.failure.has_value()) << real_.failure->why.text();
    return rows;
  }

  test::Netns net_;
  test::RoutePath path_;
  RealPinger real_;
};

TEST_P(TraceRouteNetTest, EveryHopNamedUpToTheTarget) {
  for (const std::string& target : {path_.targetAddress, path_.targetName}) {
    const auto rows = TraceFromClient(target);
    ASSERT_EQ(rows.size(), 3u) << target;
    ExpectAnsweredRow(rows[0], 1, path_.routerAddresses[0], path_.routerNames[0]);
    ExpectAnsweredRow(rows[1], 2, path_.routerAddresses[1], path_.routerNames[1]);
    ExpectAnsweredRow(rows[2], 3, path_.targetAddress, path_.targetName);
  }
}

TEST_P(TraceRouteNetTest, ASilentRouterIsATimeoutRowAndTheTraceGoesOn) {
  ASSERT_TRUE(test::SilenceIcmp(net_, "r1")) << net_.error();
  const auto start = std::chrono::steady_clock::now();
  const auto rows = TraceFromClient(path_.targetAddress);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "1   Timeout                 ");
  ExpectAnsweredRow(rows[1], 2, path_.routerAddresses[1], path_.routerNames[1]);
  ExpectAnsweredRow(rows[2], 3, path_.targetAddress, path_.targetName);
  // The silent hop waited out its whole time-out.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

TEST_P(TraceRouteNetTest, ASilentTargetEndsAfterFiveSilentHops) {
  ASSERT_TRUE(net_.Sysctl("target", "net.ipv4.icmp_echo_ignore_all", "1"));
  const auto rows = TraceFromClient(path_.targetAddress);
  ASSERT_EQ(rows.size(), 7u);
  ExpectAnsweredRow(rows[0], 1, path_.routerAddresses[0], path_.routerNames[0]);
  ExpectAnsweredRow(rows[1], 2, path_.routerAddresses[1], path_.routerNames[1]);
  for (int hop = 3; hop <= 7; ++hop) {
    EXPECT_EQ(rows[hop - 1], BuildTraceRow(hop, "Timeout", "", ""));
  }
}

TEST_P(TraceRouteNetTest, AnUnreachableTargetEndsAtTheReportingRouter) {
  ASSERT_EQ(net_.Exec("r2", {"ip", "route", "add", "unreachable", path_.targetAddress}), 0)
      << net_.error();
  // The echo test first: a router reports an unreachable route only a few
  // times a second (net.ipv4.route.error_cost), and the trace uses them up.
  int16_t echo = 1;
  net_.RunIn("client", [&] { echo = real_.Echo(path_.targetAddress); });
  EXPECT_EQ(echo, 0);
  const auto rows = TraceFromClient(path_.targetAddress);
  ASSERT_EQ(rows.size(), 2u);
  ExpectAnsweredRow(rows[0], 1, path_.routerAddresses[0], path_.routerNames[0]);
  EXPECT_EQ(rows[1], BuildTraceRow(2, "Unreach", path_.routerAddresses[1], path_.routerNames[1]));
}

TEST_P(TraceRouteNetTest, ASendRefusedHereIsOneRow) {
  // This machine has no route to the target any more.
  ASSERT_EQ(net_.Exec("client", {"ip", "route", "add", "unreachable", path_.targetAddress}), 0)
      << net_.error();
  const auto rows = TraceFromClient(path_.targetAddress);
  EXPECT_EQ(rows, std::vector<std::string>{"1   Unreach                 "});
}

TEST_P(TraceRouteNetTest, ProbeResultsForExpiryAnswerAndSilence) {
  const uint32_t target = AddressOf(path_.targetAddress);
  std::optional<EchoOutcome> expired;
  std::optional<EchoOutcome> silent;
  int16_t answered = 0, unanswered = 0;
  const auto send = [&](int ttl, std::optional<EchoOutcome>& result) {
    EchoChannel channel(*real_.echo);
    real_.pinger.SendEcho(
        channel, target, -300, ttl, "PINGECHOICMPTEST",
        [&](const EchoOutcome& outcome, const std::optional<ProbeFailure>&) { result = outcome; });
    EXPECT_TRUE(RunEventsUntil([&] { return result.has_value(); }));
  };
  ASSERT_TRUE(net_.RunIn("client", [&] {
    send(1, expired);
    answered = real_.Echo(path_.targetName);
  }));
  ASSERT_TRUE(net_.Sysctl("target", "net.ipv4.icmp_echo_ignore_all", "1"));
  ASSERT_TRUE(net_.RunIn("client", [&] {
    send(64, silent);
    unanswered = real_.Echo(path_.targetAddress);
  }));
  ASSERT_TRUE(expired && silent);
  EXPECT_EQ(expired->status, EchoStatus::TtlExpired);
  EXPECT_TRUE(expired->roundTripMs.has_value());
  EXPECT_EQ(expired->from, AddressOf(path_.routerAddresses[0]));
  EXPECT_GT(answered, 0);
  EXPECT_EQ(silent->status, EchoStatus::TimedOut);
  EXPECT_EQ(silent->from, 0u);
  EXPECT_EQ(unanswered, -1);
}

INSTANTIATE_TEST_SUITE_P(Ways, TraceRouteNetTest,
                         testing::Values(EchoWay::Datagram, EchoWay::Helper),
                         [](const testing::TestParamInfo<EchoWay>& way) {
                           return test::NameOf(way.param);
                         });

}  // namespace
}  // namespace kv::probe
