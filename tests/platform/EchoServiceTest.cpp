// The echo service against real ICMP: the loopback, and a client, two routers
// and a target in network namespaces made by the tests.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/EchoService.h"
#include "platform/linux/IcmpPacket.h"
#include "support/RoutePath.h"

namespace kv::platform {
namespace {

using test::AddressOf;
using test::Netns;

EchoRequest Request(uint32_t address, int ttl, uint32_t timeoutMs = 2500,
                    const std::string& payload = "PINGECHOICMPTEST") {
  EchoRequest request;
  request.address = address;
  request.ttl = ttl;
  request.timeoutMs = timeoutMs;
  request.payload = payload;
  return request;
}

TEST(EchoServiceTest, LoopbackAnswersAtLeastOneMillisecond) {
  const EchoResult result = MakeEchoService()->Send(Request(AddressOf("127.0.0.1"), 255, 2000));
  if (!result.opened) GTEST_SKIP() << "no ICMP socket here: " << result.openError;
  EXPECT_EQ(result.reply.status, kEchoSuccess);
  EXPECT_EQ(result.repliesStored, 1u);
  EXPECT_EQ(result.reply.address, AddressOf("127.0.0.1"));
  // The loopback answers within the same millisecond; that is still an answer.
  EXPECT_GE(result.reply.roundTripMs, 1u);
}

TEST(EchoServiceTest, RequestsThatCannotBeMadeFailAtOnce) {
  auto echo = MakeEchoService();
  const EchoResult zero = echo->Send(Request(0, 255, 2000));
  if (!zero.opened) GTEST_SKIP() << "no ICMP socket here: " << zero.openError;
  EXPECT_EQ(zero.reply.status, kEchoGeneralFailure);
  EXPECT_EQ(zero.repliesStored, 0u);
  for (const int ttl : {0, 256, -1}) {
    const EchoResult bad = echo->Send(Request(AddressOf("127.0.0.1"), ttl));
    EXPECT_EQ(bad.reply.status, kEchoBadOption) << "ttl " << ttl;
    EXPECT_EQ(bad.repliesStored, 0u);
  }
}

TEST(IcmpPacketTest, ReportsMapOntoStatusWords) {
  struct Case {
    uint8_t type, code;
    uint32_t status;
  } const cases[] = {
      {11, 0, kEchoTtlExpiredTransit},      {11, 1, kEchoGeneralFailure},
      {3, 0, kEchoDestNetUnreachable},      {3, 1, kEchoDestHostUnreachable},
      {3, 2, kEchoDestProtocolUnreachable}, {3, 3, kEchoDestPortUnreachable},
      {3, 13, kEchoDestHostUnreachable},    {3, 9, kEchoDestNetUnreachable},
      {12, 0, kEchoGeneralFailure},         {5, 1, kEchoGeneralFailure},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(icmp::StatusOfReport(c.type, c.code), c.status)
        << "type " << int(c.type) << " code " << int(c.code);
  }
}

TEST(IcmpPacketTest, EchoRequestCarriesPayloadAndAValidChecksum) {
  const auto packet = icmp::BuildEcho(icmp::kEchoRequestType, 0x1234, 0xABCD, "ABC");
  ASSERT_EQ(packet.size(), 11u);
  EXPECT_EQ(packet[0], icmp::kEchoRequestType);
  EXPECT_EQ(std::string(packet.begin() + 8, packet.end()), "ABC");
  EXPECT_EQ(icmp::Checksum(packet.data(), packet.size()), 0);  // sums to all ones
  const auto header = icmp::ReadHeader(packet.data(), packet.size());
  ASSERT_TRUE(header);
  EXPECT_EQ(header->identifier, 0x1234);
  EXPECT_EQ(header->sequence, 0xABCD);
}

class EchoPathTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!Netns::Available(&why)) GTEST_SKIP() << why;
    path_ = test::BuildRoutePath(net_, 2);
    ASSERT_TRUE(net_.ok()) << net_.error();
    target_ = AddressOf(path_.targetAddress);
  }

  EchoResult SendFromClient(const EchoRequest& request) {
    EchoResult result;
    EXPECT_TRUE(net_.RunIn("client", [&] { result = MakeEchoService()->Send(request); }))
        << net_.error();
    EXPECT_TRUE(result.opened) << result.openError;
    return result;
  }

  Netns net_;
  test::RoutePath path_;
  uint32_t target_ = 0;
};

TEST_F(EchoPathTest, EachHopAnswersWithItsOwnAddress) {
  struct Case {
    int ttl;
    uint32_t status;
    std::string from;
  } const cases[] = {
      {1, kEchoTtlExpiredTransit, path_.routerAddresses[0]},
      {2, kEchoTtlExpiredTransit, path_.routerAddresses[1]},
      {3, kEchoSuccess, path_.targetAddress},
      {255, kEchoSuccess, path_.targetAddress},
  };
  for (const Case& c : cases) {
    const EchoResult result = SendFromClient(Request(target_, c.ttl));
    EXPECT_EQ(result.reply.status, c.status) << "ttl " << c.ttl;
    EXPECT_EQ(result.reply.address, AddressOf(c.from)) << "ttl " << c.ttl;
    EXPECT_EQ(result.repliesStored, 1u);
    EXPECT_GE(result.reply.roundTripMs, 1u);
  }
}

TEST_F(EchoPathTest, UnreachableReportNamesTheReportingRouter) {
  ASSERT_EQ(net_.Exec("r2", {"ip", "route", "add", "unreachable", path_.targetAddress}), 0)
      << net_.error();
  const EchoResult result = SendFromClient(Request(target_, 64));
  EXPECT_EQ(result.reply.status, kEchoDestHostUnreachable);
  EXPECT_EQ(result.reply.address, AddressOf(path_.routerAddresses[1]));
  EXPECT_EQ(result.repliesStored, 1u);
}

TEST_F(EchoPathTest, SilenceIsATimeOutAfterTheWholeWait) {
  ASSERT_TRUE(net_.Sysctl("target", "net.ipv4.icmp_echo_ignore_all", "1"));
  ASSERT_TRUE(test::SilenceIcmp(net_, "r1")) << net_.error();
  for (const int ttl : {1, 64}) {  // a silent router, then a silent target
    const auto start = std::chrono::steady_clock::now();
    const EchoResult result = SendFromClient(Request(target_, ttl, 300));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(result.reply.status, kEchoTimedOut) << "ttl " << ttl;
    EXPECT_EQ(result.reply.address, 0u);
    EXPECT_EQ(result.repliesStored, 0u);
  }
}

// A stand-in for the target: its kernel ignores echo requests, a raw socket
// of the test reads the request off the wire and answers it by hand, with the
// identifier and sequence changed as asked.
class HandMadeTarget {
 public:
  HandMadeTarget(Netns& net, int identifierChange, int sequenceChange) {
    net.Sysctl("target", "net.ipv4.icmp_echo_ignore_all", "1");
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    thread_ = std::thread(
        [&net, this, identifierChange, sequenceChange, ready = std::move(ready)]() mutable {
          net.RunIn("target", [&] {
            const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
            timeval wait{3, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            ready.set_value();
            Answer(fd, identifierChange, sequenceChange);
            close(fd);
          });
        });
    started.wait();
  }
  ~HandMadeTarget() {
    if (thread_.joinable()) thread_.join();
  }
  // The echo request as it arrived: ICMP header and payload.
  const std::vector<uint8_t>& Request() {
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  void Answer(int fd, int identifierChange, int sequenceChange) {
    uint8_t packet[1500];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n =
        recvfrom(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &length);
    uint32_t source = 0;
    const auto header =
        n > 0 ? icmp::ReadHeaderAfterIp(packet, static_cast<size_t>(n), &source) : std::nullopt;
    if (!header || header->type != icmp::kEchoRequestType) return;
    request_.assign(packet + (packet[0] & 0x0F) * 4, packet + n);
    const auto reply = icmp::BuildEcho(icmp::kEchoReplyType,
                                       static_cast<uint16_t>(header->identifier + identifierChange),
                                       static_cast<uint16_t>(header->sequence + sequenceChange),
                                       std::string(request_.begin() + 8, request_.end()));
    sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
  }

  std::thread thread_;
  std::vector<uint8_t> request_;
};

TEST_F(EchoPathTest, OnlyTheReplyToThisRequestCounts) {
  {
    HandMadeTarget target(net_, 0, 0);
    const EchoResult answered = SendFromClient(Request(target_, 64, 2000));
    EXPECT_EQ(answered.reply.status, kEchoSuccess);
    // The payload goes out byte for byte, nothing added.
    const auto& request = target.Request();
    ASSERT_EQ(request.size(), 8u + 16u);
    EXPECT_EQ(std::string(request.begin() + 8, request.end()), "PINGECHOICMPTEST");
  }
  for (const auto& [identifierChange, sequenceChange] : {std::pair{1, 0}, std::pair{0, 1}}) {
    HandMadeTarget target(net_, identifierChange, sequenceChange);
    const EchoResult foreign = SendFromClient(Request(target_, 64, 500));
    EXPECT_EQ(foreign.reply.status, kEchoTimedOut)
        << "identifier +" << identifierChange << ", sequence +" << sequenceChange;
  }
}

// Drops CAP_NET_RAW from this (child) process, leaving it the datagram
// socket alone, as for an ordinary user.
bool DropRawSockets() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
  data[CAP_NET_RAW / 32].permitted &= ~(1u << (CAP_NET_RAW % 32));
  return syscall(SYS_capset, &header, data) == 0;
}

TEST_F(EchoPathTest, DatagramSocketWhereAllowedElseNotOpened) {
  const uint32_t target = target_;
  const uint32_t router = AddressOf(path_.routerAddresses[0]);
  // 0: all as expected; other values say which check failed.
  const auto probeWithoutRaw = [&](bool groupAllowed) {
    return net_.Fork("client", [=] {
      if (!DropRawSockets()) return 10;
      auto echo = MakeEchoService();
      const EchoResult reply = echo->Send(Request(target, 64));
      if (!groupAllowed) return !reply.opened && !reply.openError.empty() ? 0 : 11;
      if (!reply.opened || reply.reply.status != kEchoSuccess || reply.reply.address != target) {
        return 12;
      }
      const EchoResult expired = echo->Send(Request(target, 1));
      return expired.reply.status == kEchoTtlExpiredTransit && expired.reply.address == router ? 0
                                                                                               : 13;
    });
  };
  ASSERT_TRUE(net_.Sysctl("client", "net.ipv4.ping_group_range", "0 2147483647"));
  EXPECT_EQ(net_.Wait(probeWithoutRaw(true)), 0);
  ASSERT_TRUE(net_.Sysctl("client", "net.ipv4.ping_group_range", "1 0"));
  EXPECT_EQ(net_.Wait(probeWithoutRaw(false)), 0);
}

}  // namespace
}  // namespace kv::platform
