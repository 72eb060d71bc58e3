// The route trace over scripted echo and name services: which rows it writes,
// in what order it drives the list, and where it stops.
#include <gtest/gtest.h>

#include <functional>

#include "RecordingTraceList.h"
#include "probe/Pinger.h"
#include "probe/TraceRow.h"
#include "support/FakeEchoService.h"
#include "support/FakeNameService.h"
#include "support/RecordingMessageBox.h"
#include "support/RoutePath.h"

namespace kv::probe {
namespace {

using platform::kEchoSuccess;
using platform::kEchoTtlExpiredTransit;
using test::AddressOf;
using test::FakeEchoService;

// Scripted services behind a real Pinger, and a list recording the trace.
struct ScriptedRoute {
  ScriptedRoute() {
    names_.forward["target.example"] = target_;
    names_.reverse[target_] = "target.example";
    names_.reverse[AddressOf("10.0.1.1")] = "r1.example";
    names_.reverse[AddressOf("10.0.2.1")] = "r2.example";
    names_.reverse[AddressOf("10.0.3.1")] = "r3.example";
  }

  // hop answers from a router at 10.0.<hop>.1 after hop ms.
  void RouterAt(int hop, uint32_t status = kEchoTtlExpiredTransit) {
    echo_.byHop[{target_, hop}] = FakeEchoService::Reply(
        AddressOf("10.0." + std::to_string(hop) + ".1"), status, static_cast<uint32_t>(hop));
  }
  void TargetAt(int hop, uint32_t ms = 20) {
    echo_.byHop[{target_, hop}] = FakeEchoService::Reply(target_, kEchoSuccess, ms);
  }

  const uint32_t target_ = AddressOf("10.9.9.9");
  FakeEchoService echo_;
  test::FakeNameService names_;
  test::RecordingMessageBox messages_;
  Pinger pinger_{echo_, names_, messages_};
  test::RecordingTraceList list_;
};

class TraceRouteTest : public testing::Test, public ScriptedRoute {};

TEST_F(TraceRouteTest, OneRowPerHopUntilTheTargetAnswers) {
  RouterAt(1);
  RouterAt(2);
  TargetAt(3);
  pinger_.TraceRoute("target.example", 50, list_);
  const std::vector<std::string> expected = {
      "clear",    "font Arial", "add 1   1 ms    10.0.1.1        r1.example",
      "select 0", "yield",      "add 2   2 ms    10.0.2.1        r2.example",
      "select 1", "yield",      "add 3   20 ms   10.9.9.9        target.example",
      "select 2", "yield",
  };
  EXPECT_EQ(list_.calls, expected);
  ASSERT_EQ(echo_.requests.size(), 3u);
  for (size_t i = 0; i < echo_.requests.size(); ++i) {
    EXPECT_EQ(echo_.requests[i].address, target_);
    EXPECT_EQ(echo_.requests[i].ttl, static_cast<int>(i + 1));
    EXPECT_EQ(echo_.requests[i].timeoutMs, 2500u);
    EXPECT_EQ(echo_.requests[i].payload, "PINGECHOICMPTEST");
  }
  // The target's name is resolved once for the whole trace.
  EXPECT_EQ(names_.forwardCalls, 1);
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(TraceRouteTest, SilentHopsAndErrorsShowNoNodeAndTheTraceGoesOn) {
  RouterAt(1);
  // hop 2 is not scripted: it times out
  RouterAt(3, platform::kEchoBufferTooSmall);
  RouterAt(4, platform::kEchoBadOption);
  RouterAt(5, platform::kEchoGeneralFailure);
  TargetAt(6);
  pinger_.TraceRoute("10.9.9.9", 50, list_);
  const std::vector<std::string> expected = {
      "1   1 ms    10.0.1.1        r1.example", "2   Timeout                 ",
      "3   SZErr                   ",           "4   Err!                    ",
      "5   Err!                    ",           "6   20 ms   10.9.9.9        target.example",
  };
  EXPECT_EQ(list_.rows, expected);
  EXPECT_EQ(list_.selected, 5);
}

TEST_F(TraceRouteTest, WhereTheTraceEnds) {
  struct Case {
    const char* what;
    std::function<void(ScriptedRoute&)> script;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"an unreachable report names its reporter and ends the trace",
       [](ScriptedRoute& t) {
         t.RouterAt(1);
         t.RouterAt(2, platform::kEchoDestHostUnreachable);
         t.TargetAt(3);
       },
       {"1   1 ms    10.0.1.1        r1.example", "2   Unreach 10.0.2.1        r2.example"}},
      {"a router with the target's address is the target",
       [](ScriptedRoute& t) {
         t.RouterAt(1);
         t.echo_.byHop[{t.target_, 2}] =
             FakeEchoService::Reply(t.target_, kEchoTtlExpiredTransit, 4);
         t.TargetAt(3);
       },
       {"1   1 ms    10.0.1.1        r1.example", "2   4 ms    10.9.9.9        target.example"}},
      {"the target at the first hop",
       [](ScriptedRoute& t) { t.TargetAt(1, 1); },
       {"1   1 ms    10.9.9.9        target.example"}},
  };
  for (const Case& c : cases) {
    ScriptedRoute t;
    c.script(t);
    t.pinger_.TraceRoute("target.example", 50, t.list_);
    EXPECT_EQ(t.list_.rows, c.rows) << c.what;
    EXPECT_EQ(t.echo_.requests.size(), c.rows.size()) << c.what;
  }
}

TEST_F(TraceRouteTest, ATargetNeverReachedGivesExactlyMaxHopsRows) {
  for (int hop = 1; hop <= 60; ++hop) {
    echo_.byHop[{target_, hop}] =
        FakeEchoService::Reply(AddressOf("10.0.1.1"), kEchoTtlExpiredTransit, 3);
  }
  pinger_.TraceRoute("target.example", 50, list_);
  ASSERT_EQ(list_.rows.size(), 50u);
  for (int hop = 1; hop <= 50; ++hop) {
    EXPECT_EQ(list_.rows[hop - 1], BuildTraceRow(hop, "3 ms", "10.0.1.1", "r1.example"));
  }
  EXPECT_EQ(list_.selected, 49);
}

TEST_F(TraceRouteTest, NoHopsMeansACleanEmptyList) {
  for (const int maxHops : {0, -1, INT32_MIN}) {
    test::RecordingTraceList list;
    pinger_.TraceRoute("target.example", maxHops, list);
    EXPECT_EQ(list.calls, (std::vector<std::string>{"clear", "font Arial"})) << maxHops;
  }
  EXPECT_TRUE(echo_.requests.empty());
  EXPECT_EQ(names_.forwardCalls + names_.reverseCalls, 0);
}

TEST_F(TraceRouteTest, AnUnresolvedTargetGivesOneRowThatClaimsNoAnswer) {
  pinger_.TraceRoute("nobody.example", 50, list_);
  // The fake times out address 0 like any unscripted request.
  EXPECT_EQ(list_.rows, (std::vector<std::string>{"1   Timeout                 "}));
  ASSERT_EQ(echo_.requests.size(), 1u);
  EXPECT_EQ(echo_.requests[0].address, 0u);
}

TEST_F(TraceRouteTest, WithoutTheEchoServiceNoRowClaimsAnAnswer) {
  echo_.canOpen = false;
  list_.rows.push_back("an earlier trace's row");
  pinger_.TraceRoute("target.example", 50, list_);
  EXPECT_EQ(list_.calls, (std::vector<std::string>{"clear", "font Arial"}));
  EXPECT_TRUE(list_.rows.empty());
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].text, "Unable to Create File Handle");
  EXPECT_EQ(messages_.shown[0].title, "vantrel");
  EXPECT_EQ(echo_.requests.size(), 1u);
}

TEST_F(TraceRouteTest, AStopRequestEndsTheTraceAfterTheYield) {
  RouterAt(1);
  RouterAt(2);
  RouterAt(3);
  TargetAt(4);
  list_.stopAfterRows = 2;
  pinger_.TraceRoute("target.example", 50, list_);
  EXPECT_EQ(list_.rows.size(), 2u);
  EXPECT_EQ(list_.calls.back(), "yield");
  EXPECT_EQ(echo_.requests.size(), 2u);
}

}  // namespace
}  // namespace kv::probe
