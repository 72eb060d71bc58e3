// The echo probe over the fake echo and name services: what is asked of the
// service, and how its answers come back.
#include <gtest/gtest.h>

#include <climits>

#include "probe/Pinger.h"
#include "support/FakeEchoService.h"
#include "support/FakeNameService.h"
#include "support/RecordingMessageBox.h"
#include "support/RoutePath.h"

namespace kv::probe {
namespace {

using platform::EchoReply;
using test::AddressOf;
using test::FakeEchoService;

class PingerTest : public testing::Test {
 protected:
  FakeEchoService echo_;
  test::FakeNameService names_;
  test::RecordingMessageBox messages_;
  Pinger pinger_{echo_, names_, messages_};
};

TEST_F(PingerTest, EchoTestSendsOneRequestToTheNamedHost) {
  names_.forward["reference.example"] = AddressOf("10.9.8.7");
  echo_.byAddress[AddressOf("10.9.8.7")] =
      FakeEchoService::Reply(AddressOf("10.9.8.7"), platform::kEchoSuccess, 37);
  EXPECT_EQ(pinger_.EchoTest("reference.example"), 37);
  ASSERT_EQ(echo_.requests.size(), 1u);
  const platform::EchoRequest& request = echo_.requests[0];
  EXPECT_EQ(request.address, AddressOf("10.9.8.7"));
  EXPECT_EQ(request.ttl, 255);
  EXPECT_EQ(request.timeoutMs, 2000u);
  EXPECT_EQ(request.payload, std::string(32, 'A'));
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(PingerTest, EchoTestResults) {
  const uint32_t host = AddressOf("10.1.1.1");
  struct Case {
    const char* what;
    uint32_t status;
    uint32_t ms;
    bool known;  // false: the fake times out
    int16_t result;
  } const cases[] = {
      {"answer", platform::kEchoSuccess, 15, true, 15},
      {"answer within the millisecond", platform::kEchoSuccess, 0, true, 1},
      {"time-out", platform::kEchoTimedOut, 0, false, -1},
      {"unreachable report", platform::kEchoDestHostUnreachable, 3, true, 0},
      {"time-to-live expired", platform::kEchoTtlExpiredTransit, 3, true, 0},
  };
  for (const Case& c : cases) {
    echo_.byAddress.clear();
    if (c.known)
      echo_.byAddress[host] = FakeEchoService::Reply(AddressOf("10.0.0.9"), c.status, c.ms);
    EXPECT_EQ(pinger_.EchoTest("10.1.1.1"), c.result) << c.what;
  }
  // A name nobody knows: the request goes to address 0 and gets no answer.
  echo_.requests.clear();
  EXPECT_LE(pinger_.EchoTest("nobody.example"), 0);
  EXPECT_EQ(echo_.requests.at(0).address, 0u);
}

TEST_F(PingerTest, EchoTestWithoutTheServiceSaysSoOnce) {
  echo_.canOpen = false;
  EXPECT_EQ(pinger_.EchoTest("127.0.0.1"), 0);
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].text, "Unable to Create File Handle");
  EXPECT_EQ(messages_.shown[0].title, "vantrel");
  EXPECT_EQ(messages_.shown[0].icon, platform::MessageIcon::None);
}

TEST_F(PingerTest, SendEchoNormalisesTheTimeoutAndCopiesTheReply) {
  const std::pair<int32_t, int32_t> timeouts[] = {{2500, 2500},   {-3000, 3000}, {40000, 32767},
                                                  {32767, 32767}, {0, 0},        {INT_MIN, 32767}};
  const uint32_t target = AddressOf("10.2.2.2");
  echo_.byHop[{target, 4}] =
      FakeEchoService::Reply(AddressOf("10.0.0.4"), platform::kEchoTtlExpiredTransit, 9);
  for (const auto& [given, normalised] : timeouts) {
    int32_t timeout = given;
    EchoReplyRecord reply;
    EXPECT_EQ(pinger_.SendEcho(target, timeout, 4, "PINGECHOICMPTEST", reply), 0);
    EXPECT_EQ(timeout, normalised) << given;
    EXPECT_EQ(echo_.requests.back().timeoutMs, static_cast<uint32_t>(normalised));
    EXPECT_EQ(echo_.requests.back().payload.size(), 16u);
    EXPECT_EQ(echo_.requests.back().ttl, 4);
    EXPECT_EQ(reply.Address, AddressOf("10.0.0.4"));
    EXPECT_EQ(reply.Status, platform::kEchoTtlExpiredTransit);
    EXPECT_EQ(reply.RoundTripTime, 9u);
  }
}

TEST_F(PingerTest, SendEchoWithoutTheServiceLeavesTheReplyAlone) {
  echo_.canOpen = false;
  EchoReplyRecord reply{1, 2, 3};
  int32_t timeout = -100;
  EXPECT_EQ(pinger_.SendEcho(AddressOf("10.2.2.2"), timeout, 1, "x", reply), -2);
  EXPECT_EQ(timeout, 100);
  EXPECT_EQ(reply.Address, 1u);
  EXPECT_EQ(reply.Status, 2u);
  EXPECT_EQ(reply.RoundTripTime, 3u);
  EXPECT_TRUE(messages_.shown.empty());
}

TEST(ClassifyReplyTest, StatusToHopResult) {
  constexpr uint32_t kBefore = 0x0A0B0C0D;  // tells "left unchanged" from "set"
  constexpr uint32_t kNode = 0x01020304;
  struct Case {
    uint32_t status;
    int32_t result;
    uint32_t hopAddress;
  } const cases[] = {
      {platform::kEchoSuccess, 42, 0},
      {platform::kEchoBufferTooSmall, kHopBufferTooSmall, kBefore},
      {platform::kEchoBadOption, kHopBadOption, kBefore},
      {platform::kEchoTimedOut, kHopTimeout, 0},
      {platform::kEchoTtlExpiredTransit, 42, kNode},
      {platform::kEchoDestHostUnreachable, 0, kBefore},
      {platform::kEchoDestNetUnreachable, 0, kBefore},
      {platform::kEchoGeneralFailure, 0, kBefore},
  };
  for (const Case& c : cases) {
    uint32_t hopAddress = kBefore;
    const EchoReplyRecord reply{kNode, c.status, 42};
    EXPECT_EQ(Pinger::ClassifyReply(reply, hopAddress), c.result) << c.status;
    EXPECT_EQ(hopAddress, c.hopAddress) << c.status;
  }
}

}  // namespace
}  // namespace kv::probe
