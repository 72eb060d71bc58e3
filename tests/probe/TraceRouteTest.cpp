// The route trace over scripted echo and name services: which rows it
// hands on, in what order, and where it stops.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTimer>
#include <functional>

#include "RecordingTraceRows.h"
#include "probe/Pinger.h"
#include "probe/TraceRow.h"
#include "probe/TraceRun.h"
#include "support/EventLoop.h"
#include "support/FakeEchoService.h"
#include "support/FakeNameService.h"
#include "support/NoNewThreads.h"
#include "support/RoutePath.h"

namespace kv::probe {
namespace {

using platform::kEchoSuccess;
using platform::kEchoTtlExpiredTransit;
using test::AddressOf;
using test::FakeEchoService;
using test::RunEventsUntil;
using Rows = std::vector<std::string>;

// Scripted services behind a real Pinger, and a sink recording the trace.
struct ScriptedRoute {
  ScriptedRoute() {
    names_.forward["target.example"] = target_;
    names_.reverse[target_] = "target.example";
    for (int hop = 1; hop <= 9; ++hop) {
      names_.reverse[Router(hop)] = "r" + std::to_string(hop) + ".example";
    }
  }

  static uint32_t Router(int hop) { return AddressOf("10.0." + std::to_string(hop) + ".1"); }

  // hop answers from a router at 10.0.<hop>.1 after hop ms.
  void RouterAt(int hop, uint32_t status = kEchoTtlExpiredTransit) {
    echo_.byHop[{target_, hop}] =
        FakeEchoService::Reply(Router(hop), status, static_cast<uint32_t>(hop));
  }
  // The target answers at hop and every hop after it.
  void TargetAt(int hop, uint32_t ms = 20) {
    for (int after = hop; after <= 60; ++after) {
      echo_.byHop[{target_, after}] = FakeEchoService::Reply(target_, kEchoSuccess, ms);
    }
  }

  // Runs the trace and waits for its end; false when it did not end.
  bool Trace(const std::string& target, int32_t maxHops = 50) {
    bool finished = false;
    pinger_.TraceRoute(target, maxHops, sink_, &context_,
                       [&](const std::optional<ProbeFailure>& failure) {
                         finished = true;
                         failure_ = failure;
                       });
    return RunEventsUntil([&] { return finished; });
  }

  const uint32_t target_ = AddressOf("10.9.9.9");
  FakeEchoService echo_;
  test::FakeNameService names_;
  Pinger pinger_{echo_, names_};
  test::RecordingTraceRows sink_;
  QObject context_;
  std::optional<ProbeFailure> failure_;  // what the last trace could not do
};

class TraceRouteTest : public testing::Test, public ScriptedRoute {};

TEST_F(TraceRouteTest, OneRowPerHopUntilTheTargetAnswers) {
  RouterAt(1);
  RouterAt(2);
  TargetAt(3);
  ASSERT_TRUE(Trace("target.example"));
  EXPECT_EQ(sink_.rows, (Rows{"1   1 ms    10.0.1.1        r1.example",
                              "2   2 ms    10.0.2.1        r2.example",
                              "3   20 ms   10.9.9.9        target.example"}));
  // Started first, then each hop's row added once, in hop order, the last
  // added being the target's.
  EXPECT_EQ(sink_.calls[0], "started");
  EXPECT_EQ(sink_.calls[1].substr(0, 8), "add 1   ");
  EXPECT_EQ(sink_.Calls("add").size(), 3u);
  EXPECT_EQ(sink_.Calls("add").back().substr(0, 4), "3   ");
  // Every hop goes to the target once resolved, with the trace's payload and
  // time-out, many of them at once.
  const auto requests = echo_.Requests();
  ASSERT_GE(requests.size(), 3u);
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].address, target_);
    EXPECT_EQ(requests[i].ttl, static_cast<int>(i + 1));
    EXPECT_EQ(requests[i].timeoutMs, 2500u);
    EXPECT_EQ(requests[i].payload, "PINGECHOICMPTEST");
  }
  EXPECT_EQ(names_.forwardCalls, 1);
  EXPECT_EQ(names_.reverseCalls, 3);
  EXPECT_FALSE(failure_.has_value());
}

TEST_F(TraceRouteTest, SilentRoutersAnUnreachableRouterAndErrorsExactlyAsRows) {
  RouterAt(1);
  // hop 2 is not scripted: it times out
  RouterAt(3, platform::kEchoBufferTooSmall);
  RouterAt(4, platform::kEchoBadOption);
  RouterAt(5, platform::kEchoGeneralFailure);
  RouterAt(7, platform::kEchoDestHostUnreachable);
  TargetAt(8);
  ASSERT_TRUE(Trace("10.9.9.9"));
  EXPECT_EQ(sink_.rows, (Rows{
                            "1   1 ms    10.0.1.1        r1.example",
                            "2   Timeout                 ",
                            "3   SZErr                   ",
                            "4   Err!                    ",
                            "5   Err!                    ",
                            "6   Timeout                 ",
                            "7   Unreach 10.0.7.1        r7.example",
                        }));
  EXPECT_EQ(sink_.Calls("add").size(), 7u) << "each row added once, the unreachable one last";
}

TEST_F(TraceRouteTest, ASilentTailEndsTheTraceAfterFiveHops) {
  RouterAt(1);
  RouterAt(2);
  // The target drops echo requests, and nothing after hop 2 answers.
  ASSERT_TRUE(Trace("target.example"));
  EXPECT_EQ(sink_.rows, (Rows{
                            "1   1 ms    10.0.1.1        r1.example",
                            "2   2 ms    10.0.2.1        r2.example",
                            "3   Timeout                 ",
                            "4   Timeout                 ",
                            "5   Timeout                 ",
                            "6   Timeout                 ",
                            "7   Timeout                 ",
                        }));
}

TEST_F(TraceRouteTest, HopsAnsweringOutOfOrderAreShownInHopOrder) {
  RouterAt(1);
  RouterAt(2);
  RouterAt(3);
  TargetAt(4);
  // Hop 1 answers last of all, hop 3 before hop 2.
  echo_.delayMsByTtl = {{1, 150}, {2, 60}, {3, 20}};
  ASSERT_TRUE(Trace("target.example"));
  const Rows expected = {
      "1   1 ms    10.0.1.1        r1.example", "2   2 ms    10.0.2.1        r2.example",
      "3   3 ms    10.0.3.1        r3.example", "4   20 ms   10.9.9.9        target.example"};
  EXPECT_EQ(sink_.rows, expected);
  // Added in hop order, never out of it (a name may come later, by replace).
  const Rows added = sink_.Calls("add");
  ASSERT_EQ(added.size(), 4u);
  for (size_t i = 0; i < added.size(); ++i) {
    EXPECT_EQ(added[i].substr(0, 4), expected[i].substr(0, 4));
  }
}

TEST_F(TraceRouteTest, ARowShowsItsAddressFirstAndItsNameWhenItComes) {
  RouterAt(1);
  RouterAt(2);
  TargetAt(3);
  RouterAt(4);  // hop 4 would be a router if the target did not end the trace
  names_.delayMs = 100;
  ASSERT_TRUE(Trace("10.9.9.9"));
  EXPECT_EQ(sink_.Calls("add"),
            (Rows{"1   1 ms    10.0.1.1        ", "2   2 ms    10.0.2.1        ",
                  "3   20 ms   10.9.9.9        "}));
  EXPECT_EQ(sink_.rows, (Rows{"1   1 ms    10.0.1.1        r1.example",
                              "2   2 ms    10.0.2.1        r2.example",
                              "3   20 ms   10.9.9.9        target.example"}));
}

TEST_F(TraceRouteTest, EachAddressIsLookedUpOncePerTrace) {
  // A loop: the same router answers every hop up to the maximum.
  for (int hop = 1; hop <= 60; ++hop) {
    echo_.byHop[{target_, hop}] =
        FakeEchoService::Reply(AddressOf("10.0.1.1"), kEchoTtlExpiredTransit, 3);
  }
  ASSERT_TRUE(Trace("target.example"));
  ASSERT_EQ(sink_.rows.size(), 50u) << "exactly the maximum number of rows";
  for (int hop = 1; hop <= 50; ++hop) {
    EXPECT_EQ(sink_.rows[hop - 1], BuildTraceRow(hop, "3 ms", "10.0.1.1", "r1.example"));
  }
  EXPECT_EQ(sink_.Calls("add").size(), 50u) << "each row added once";
  EXPECT_EQ(names_.reverseCalls, 1);
}

TEST_F(TraceRouteTest, ASendRefusedHereIsOneRowWithItsReason) {
  struct Case {
    const char* what;
    uint32_t status;
    const char* row;
  } const cases[] = {
      {"no route", platform::kEchoDestNetUnreachable, "1   Unreach                 "},
      {"unreachable route", platform::kEchoDestHostUnreachable, "1   Unreach                 "},
      {"firewall", platform::kEchoGeneralFailure, "1   Err!                    "},
  };
  for (const Case& c : cases) {
    ScriptedRoute t;
    for (int ttl = 1; ttl <= 50; ++ttl) t.echo_.refusedByTtl[ttl] = c.status;
    ASSERT_TRUE(t.Trace("target.example")) << c.what;
    EXPECT_EQ(t.sink_.rows, Rows{c.row}) << c.what;
    EXPECT_FALSE(t.failure_.has_value()) << c.what;
  }
}

TEST_F(TraceRouteTest, NoHopsMeansACleanEmptyList) {
  for (const int maxHops : {0, -1, INT32_MIN}) {
    test::RecordingTraceRows sink;
    bool finished = false;
    pinger_.TraceRoute("target.example", maxHops, sink, &context_,
                       [&](const std::optional<ProbeFailure>&) { finished = true; });
    ASSERT_TRUE(RunEventsUntil([&] { return finished; })) << maxHops;
    EXPECT_EQ(sink.calls, Rows{"started"}) << maxHops;
  }
  EXPECT_EQ(echo_.RequestCount(), 0u);
  EXPECT_EQ(names_.forwardCalls + names_.reverseCalls, 0);
}

TEST_F(TraceRouteTest, AnUnresolvedTargetGivesOneRowThatClaimsNoAnswer) {
  ASSERT_TRUE(Trace("nobody.example"));
  // The fake times out address 0 like any unscripted request.
  EXPECT_EQ(sink_.rows, (Rows{"1   Timeout                 "}));
  const auto requests = echo_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].address, 0u);
}

TEST_F(TraceRouteTest, WithoutTheEchoServiceNoRowClaimsAnAnswer) {
  echo_.canOpen = false;
  sink_.rows.push_back("an earlier trace's row");
  int finished = 0;
  pinger_.TraceRoute("target.example", 50, sink_, &context_,
                     [&](const std::optional<ProbeFailure>& failure) {
                       ++finished;
                       failure_ = failure;
                     });
  ASSERT_TRUE(RunEventsUntil([&] { return finished > 0; }));
  RunEventsUntil([] { return false; }, 100);
  EXPECT_EQ(finished, 1) << "handed on once, not once per hop";
  EXPECT_EQ(sink_.calls, Rows{"started"});
  EXPECT_TRUE(sink_.rows.empty());
  ASSERT_TRUE(failure_.has_value());
  EXPECT_TRUE(failure_->echoNotOpened);
  EXPECT_EQ(failure_->why.text(), "permission denied");
}

TEST_F(TraceRouteTest, DestroyingTheTraceStopsItAtOnce) {
  RouterAt(1);
  RouterAt(2);
  TargetAt(4);  // hop 3 is silent: the trace waits for it
  echo_.unansweredAfterMs = 60000;
  bool finished = false;
  QPointer<TraceRun> run =
      pinger_.TraceRoute("target.example", 50, sink_, &context_,
                         [&](const std::optional<ProbeFailure>&) { finished = true; });
  ASSERT_TRUE(RunEventsUntil([&] { return sink_.rows.size() == 2; }));
  delete run;
  RunEventsUntil([] { return false; }, 50);
  EXPECT_FALSE(finished);
  EXPECT_EQ(sink_.rows.size(), 2u);
}

TEST_F(TraceRouteTest, ATimerKeepsFiringWhileSilentHopsAreAwaited) {
  RouterAt(1);
  TargetAt(3);  // hop 2 is silent for 300 ms
  echo_.unansweredAfterMs = 300;
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  ASSERT_TRUE(Trace("target.example"));
  EXPECT_GE(ticks, 10) << "the event loop was held while the trace waited";
  EXPECT_EQ(sink_.rows.size(), 3u);
}

TEST_F(TraceRouteTest, WithoutThreadsATraceHandsBackWhyOnceAndEnds) {
  if (const std::string why = test::WhyNoThreadLimit(); !why.empty()) GTEST_SKIP() << why;
  test::TestUser user;
  ASSERT_TRUE(user.ok()) << user.error();
  RouterAt(1);
  RouterAt(2);
  TargetAt(3);

  // No thread to wait for the echo requests: the trace ends at once, no row.
  int finished = 0;
  const auto ended = [&](const std::optional<ProbeFailure>& failure) {
    ++finished;
    failure_ = failure;
  };
  {
    const test::NoNewThreads limit(user);
    ASSERT_TRUE(limit.ok());
    pinger_.TraceRoute("10.9.9.9", 50, sink_, &context_, ended);
    ASSERT_TRUE(RunEventsUntil([&] { return finished > 0; }));
  }
  EXPECT_EQ(sink_.calls, std::vector<std::string>{"started"});
  EXPECT_EQ(echo_.RequestCount(), 0u);
  ASSERT_TRUE(failure_.has_value());
  EXPECT_FALSE(failure_->echoNotOpened);
  EXPECT_EQ(failure_->what, "trace the route to 10.9.9.9");
  EXPECT_NE(failure_->why.text().find("cannot start a thread"), std::string::npos)
      << failure_->why.text();

  // The requests are out; no thread for the names of the routers: the rows
  // come without names, and the trace hands back why once, at its end.
  failure_.reset();
  echo_.hold = true;
  pinger_.TraceRoute("10.9.9.9", 50, sink_, &context_, ended);
  ASSERT_TRUE(RunEventsUntil([&] { return echo_.RequestCount() > 0; }));
  {
    const test::NoNewThreads limit(user);
    ASSERT_TRUE(limit.ok());
    echo_.Release();
    ASSERT_TRUE(RunEventsUntil([&] { return finished > 1; }));
  }
  EXPECT_EQ(sink_.rows, (Rows{BuildTraceRow(1, "1 ms", "10.0.1.1", ""),
                              BuildTraceRow(2, "2 ms", "10.0.2.1", ""),
                              BuildTraceRow(3, "20 ms", "10.9.9.9", "")}));
  EXPECT_EQ(names_.reverseCalls, 0);
  ASSERT_TRUE(failure_.has_value());
  EXPECT_EQ(failure_->what, "look up the names of the routers");
  EXPECT_FALSE(failure_->why.ok());
  RunEventsUntil([] { return false; }, 200);
  EXPECT_EQ(finished, 2) << "each trace finishes once";
}

}  // namespace
}  // namespace kv::probe
