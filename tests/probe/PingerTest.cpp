// The echo probe over the fake echo and name services: what is asked of the
// service, and how its answers come back through the event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <climits>
#include <optional>

#include "RecordingTraceRows.h"
#include "probe/EchoChannel.h"
#include "probe/Pinger.h"
#include "support/EventLoop.h"
#include "support/FakeEchoService.h"
#include "support/FakeNameService.h"
#include "support/RoutePath.h"

namespace kv::probe {
namespace {

using test::AddressOf;
using test::FakeEchoService;
using test::RunEventsUntil;

// Counts the windows shown while it lives, and closes each at once: a
// message box would be one, and would otherwise wait for a user.
class ShownWindows : public QObject {
 public:
  ShownWindows() { QCoreApplication::instance()->installEventFilter(this); }
  ~ShownWindows() override { QCoreApplication::instance()->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && (watched->isWidgetType() || watched->isWindowType())) {
      ++count;
      QMetaObject::invokeMethod(watched, "close", Qt::QueuedConnection);
    }
    return false;
  }
};

// What an echo request came back with.
struct Echoed {
  EchoOutcome outcome;
  std::optional<ProbeFailure> failure;
};

class PingerTest : public testing::Test {
 protected:
  // EchoTest, waited for through the event loop.
  std::optional<Echoed> Echo(const std::string& host) {
    std::optional<Echoed> result;
    pinger_.EchoTest(host, &context_,
                     [&](const EchoOutcome& outcome, const std::optional<ProbeFailure>& failure) {
                       result = Echoed{outcome, failure};
                     });
    EXPECT_TRUE(RunEventsUntil([&] { return result.has_value(); })) << host;
    return result;
  }

  Echoed Send(EchoChannel& channel, uint32_t address, int32_t timeout, int ttl) {
    std::optional<Echoed> result;
    pinger_.SendEcho(channel, address, timeout, ttl, "PINGECHOICMPTEST",
                     [&](const EchoOutcome& outcome, const std::optional<ProbeFailure>& failure) {
                       result = Echoed{outcome, failure};
                     });
    EXPECT_TRUE(RunEventsUntil([&] { return result.has_value(); }));
    return result.value_or(Echoed{});
  }

  FakeEchoService echo_;
  test::FakeNameService names_;
  Pinger pinger_{echo_, names_};
  QObject context_;
};

TEST_F(PingerTest, EchoTestSendsOneRequestToTheNamedHost) {
  names_.forward["reference.example"] = AddressOf("10.9.8.7");
  echo_.byAddress[AddressOf("10.9.8.7")] =
      FakeEchoService::Reply(AddressOf("10.9.8.7"), platform::kEchoSuccess, 37);
  const auto echoed = Echo("reference.example");
  EXPECT_EQ(echoed->outcome.status, EchoStatus::Reply);
  EXPECT_EQ(echoed->outcome.roundTripMs, 37u);
  EXPECT_EQ(echoed->outcome.from, AddressOf("10.9.8.7"));
  EXPECT_FALSE(echoed->failure.has_value());
  const auto requests = echo_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const platform::EchoRequest& request = requests[0];
  EXPECT_EQ(request.address, AddressOf("10.9.8.7"));
  EXPECT_EQ(request.ttl, 255);
  EXPECT_EQ(request.timeoutMs, 2000u);
  EXPECT_EQ(request.payload, std::string(32, 'A'));
  EXPECT_EQ(names_.forwardCalls, 1);
}

TEST_F(PingerTest, EchoTestResults) {
  const uint32_t host = AddressOf("10.1.1.1");
  struct Case {
    const char* what;
    uint32_t status;
    uint32_t ms;
    bool known;  // false: the fake times out
    EchoStatus outcome;
    int16_t result;
  } const cases[] = {
      {"answer", platform::kEchoSuccess, 15, true, EchoStatus::Reply, 15},
      {"answer within the millisecond", platform::kEchoSuccess, 0, true, EchoStatus::Reply, 1},
      {"time-out", platform::kEchoTimedOut, 0, false, EchoStatus::TimedOut, -1},
      {"unreachable report", platform::kEchoDestHostUnreachable, 3, true, EchoStatus::Unreachable,
       0},
      {"time-to-live expired", platform::kEchoTtlExpiredTransit, 3, true, EchoStatus::TtlExpired,
       0},
  };
  for (const Case& c : cases) {
    echo_.byAddress.clear();
    if (c.known)
      echo_.byAddress[host] = FakeEchoService::Reply(AddressOf("10.0.0.9"), c.status, c.ms);
    const auto echoed = Echo("10.1.1.1");
    EXPECT_EQ(echoed->outcome.status, c.outcome) << c.what;
    EXPECT_EQ(ReadingOf(echoed->outcome).echoTestResult, c.result) << c.what;
    EXPECT_FALSE(echoed->failure.has_value()) << c.what;
  }
  // A name nobody knows: the request goes to address 0 and gets no answer.
  EXPECT_LE(ReadingOf(Echo("nobody.example")->outcome).echoTestResult, 0);
  EXPECT_EQ(echo_.Requests().back().address, 0u);
}

TEST_F(PingerTest, EchoTestWithoutTheServiceHandsBackWhy) {
  echo_.canOpen = false;
  const auto echoed = Echo("127.0.0.1");
  EXPECT_EQ(echoed->outcome.status, EchoStatus::NotOpened);
  EXPECT_EQ(ReadingOf(echoed->outcome).echoTestResult, 0);
  ASSERT_TRUE(echoed->failure.has_value());
  EXPECT_TRUE(echoed->failure->echoNotOpened);
  EXPECT_EQ(echoed->failure->why.text(), "permission denied");
}

TEST_F(PingerTest, FailuresAreHandedBackAndNothingIsShown) {
  echo_.canOpen = false;
  const ShownWindows shown;
  const auto echoed = Echo("127.0.0.1");
  EXPECT_TRUE(echoed->failure.has_value());
  EchoChannel channel(echo_);
  EXPECT_TRUE(Send(channel, AddressOf("10.2.2.2"), 100, 1).failure.has_value());
  test::RecordingTraceRows rows;
  std::optional<std::optional<ProbeFailure>> ended;
  pinger_.TraceRoute("10.2.2.2", 50, rows, &context_,
                     [&](const std::optional<ProbeFailure>& failure) { ended = failure; });
  ASSERT_TRUE(RunEventsUntil([&] { return ended.has_value(); }));
  EXPECT_TRUE(ended->has_value());
  RunEventsUntil([] { return false; }, 50);
  EXPECT_EQ(shown.count, 0) << "the probe showed something: its caller decides what to tell";
}

TEST_F(PingerTest, TheCallerGoesOnWhileTheAnswerIsAwaited) {
  echo_.hold = true;
  echo_.byAddress[AddressOf("10.1.1.1")] =
      FakeEchoService::Reply(AddressOf("10.1.1.1"), platform::kEchoSuccess, 5);
  std::optional<EchoOutcome> result;
  pinger_.EchoTest(
      "10.1.1.1", &context_,
      [&](const EchoOutcome& outcome, const std::optional<ProbeFailure>&) { result = outcome; });
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(1);
  ASSERT_TRUE(RunEventsUntil([&] { return ticks >= 20; }));
  EXPECT_FALSE(result.has_value());
  echo_.Release();
  ASSERT_TRUE(RunEventsUntil([&] { return result.has_value(); }));
  EXPECT_EQ(result->status, EchoStatus::Reply);
  EXPECT_EQ(result->roundTripMs, 5u);
}

TEST_F(PingerTest, AProbeWhoseContextGoesIsAbandoned) {
  echo_.hold = true;
  bool called = false;
  {
    QObject context;
    pinger_.EchoTest(
        "10.1.1.1", &context,
        [&](const EchoOutcome&, const std::optional<ProbeFailure>&) { called = true; });
    ASSERT_TRUE(RunEventsUntil([&] { return echo_.RequestCount() == 1; }));
  }
  echo_.Release();
  RunEventsUntil([] { return false; }, 100);
  EXPECT_FALSE(called);
}

TEST_F(PingerTest, SendEchoNormalisesTheTimeoutAndHandsBackTheReport) {
  const std::pair<int32_t, uint32_t> timeouts[] = {{2500, 2500},   {-3000, 3000}, {40000, 32767},
                                                   {32767, 32767}, {0, 0},        {INT_MIN, 32767}};
  const uint32_t target = AddressOf("10.2.2.2");
  echo_.byHop[{target, 4}] =
      FakeEchoService::Reply(AddressOf("10.0.0.4"), platform::kEchoTtlExpiredTransit, 9);
  EchoChannel channel(echo_);
  for (const auto& [given, waited] : timeouts) {
    const Echoed sent = Send(channel, target, given, 4);
    const platform::EchoRequest request = echo_.Requests().back();
    EXPECT_EQ(request.timeoutMs, waited) << given;
    EXPECT_EQ(request.payload.size(), 16u);
    EXPECT_EQ(request.ttl, 4);
    EXPECT_EQ(sent.outcome.status, EchoStatus::TtlExpired);
    EXPECT_EQ(sent.outcome.from, AddressOf("10.0.0.4"));
    EXPECT_EQ(sent.outcome.roundTripMs, 9u);
    EXPECT_FALSE(sent.failure.has_value());
  }
  EXPECT_EQ(echo_.sessionsOpened, 1) << "one session for the channel";
}

TEST_F(PingerTest, SendEchoWithoutTheServiceOrRefusedLocally) {
  EchoChannel channel(echo_);
  echo_.refusedByTtl[2] = platform::kEchoDestNetUnreachable;
  const Echoed refused = Send(channel, AddressOf("10.2.2.2"), 100, 2);
  EXPECT_EQ(refused.outcome.status, EchoStatus::NoRoute);
  EXPECT_FALSE(refused.failure.has_value()) << "a refusal is an outcome, not a failure";

  echo_.canOpen = false;
  const Echoed notOpened = Send(channel, AddressOf("10.2.2.2"), -100, 1);
  EXPECT_EQ(notOpened.outcome.status, EchoStatus::NotOpened);
  ASSERT_TRUE(notOpened.failure.has_value());
  EXPECT_TRUE(notOpened.failure->echoNotOpened);
  EXPECT_EQ(echo_.Requests().back().timeoutMs, 100u);
}

TEST(ClassifyHopTest, WhatEachOutcomeMeansForTheTrace) {
  constexpr uint32_t kTarget = 0x09090909;
  constexpr uint32_t kRouter = 0x01020304;
  struct Case {
    const char* what;
    EchoStatus status;
    uint32_t from;
    uint32_t node;
    bool last;
  } const cases[] = {
      {"target's reply", EchoStatus::Reply, kTarget, kTarget, true},
      {"router", EchoStatus::TtlExpired, kRouter, kRouter, false},
      {"router with the target's address", EchoStatus::TtlExpired, kTarget, kTarget, true},
      {"silence", EchoStatus::TimedOut, 0, 0, false},
      {"no room for the reply", EchoStatus::BufferTooSmall, kRouter, 0, false},
      {"unreachable report", EchoStatus::Unreachable, kRouter, kRouter, true},
      {"other report", EchoStatus::OtherReport, kRouter, 0, false},
      {"no route here", EchoStatus::NoRoute, 0, 0, true},
      {"firewall here", EchoStatus::Refused, 0, 0, true},
  };
  for (const Case& c : cases) {
    const EchoOutcome outcome{c.status, 7, c.from};
    const HopResult hop = Pinger::ClassifyHop(outcome, kTarget);
    EXPECT_EQ(hop.outcome.status, c.status) << c.what;
    EXPECT_EQ(hop.node, c.node) << c.what;
    EXPECT_EQ(hop.last, c.last) << c.what;
  }
}

}  // namespace
}  // namespace kv::probe
