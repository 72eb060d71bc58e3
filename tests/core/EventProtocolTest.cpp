#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/EventProtocol.h"

namespace kv::core {
namespace {

using Kind = KernelEvent::Kind;

EventEndpoint Endpoint(std::vector<uint8_t> bytes, uint16_t port) {
  EventEndpoint endpoint;
  endpoint.ipv6 = bytes.size() == 16;
  std::copy(bytes.begin(), bytes.end(), endpoint.bytes.begin());
  endpoint.port = port;
  return endpoint;
}

KernelEvent Connect() {
  KernelEvent event;
  event.kind = Kind::Connect;
  event.cookie = 4242;
  event.pid = 3117;
  event.start = 98765;
  event.uid = 1000;
  event.command = "curl";
  event.netns = 4026531840;
  event.local = Endpoint({10, 213, 1, 1}, 0);
  event.remote = Endpoint({203, 0, 113, 5}, 443);
  event.bootNs = 123456789012;
  event.image = {2049, 131075};
  event.imageVerified = true;
  event.imagePath = "/usr/bin/curl";
  return event;
}

const std::string kConnectLine =
    "connect 4242 3117 98765 1000 curl 4026531840 0ad50101:0 cb007105:443 123456789012 2049 "
    "131075 verified /usr/bin/curl";

TEST(KernelEventLine, IsWrittenAsDocumented) {
  EXPECT_EQ(FormatKernelEvent(Connect()), kConnectLine);
}

TEST(KernelEventLine, EveryKindReadsBackAsWritten) {
  std::vector<KernelEvent> events;
  events.push_back(Connect());
  {
    // Texts with every byte the line must not carry bare.
    KernelEvent odd = Connect();
    odd.command = "a b\n%\x7f";
    odd.imageVerified = false;
    odd.imagePath = "./tmp dir/-\r\x01\xff";
    events.push_back(odd);
    odd.command = "-";
    odd.imagePath = "-";
    events.push_back(odd);
    odd.command = "";
    odd.imagePath = "";
    events.push_back(odd);
    odd.imagePath.reset();
    events.push_back(odd);
  }
  KernelEvent accepted;
  accepted.kind = Kind::Accepted;
  accepted.cookie = 1;
  accepted.netns = 4026532290;
  accepted.local = Endpoint({0x20, 1, 0xd, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 22);
  accepted.remote = Endpoint({0x20, 1, 0xd, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xab, 0xcd}, 65535);
  accepted.bootNs = 18446744073709551615u;
  events.push_back(accepted);
  for (const Kind kind : {Kind::Established, Kind::Refused}) {
    KernelEvent follow;
    follow.kind = kind;
    follow.cookie = 18446744073709551615u;
    follow.local.port = 40000;
    follow.bootNs = 5;
    events.push_back(follow);
  }
  KernelEvent ended;
  ended.kind = Kind::Ended;
  ended.cookie = 7;
  ended.bootNs = 0;
  events.push_back(ended);
  KernelEvent lost;
  lost.kind = Kind::Lost;
  lost.lostTotal = 12;
  events.push_back(lost);

  for (const KernelEvent& event : events) {
    const std::string line = FormatKernelEvent(event);
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find_first_of("\n\r"), std::string::npos);
    std::string error;
    const auto read = ParseKernelEvent(line, &error);
    ASSERT_TRUE(read.has_value()) << error;
    EXPECT_EQ(*read, event);
  }
}

TEST(KernelEventLine, AnythingMalformedIsRejectedWithTheLineQuoted) {
  const std::string tail = " 123456789012 2049 131075 verified /usr/bin/curl";
  const std::string head = "connect 4242 3117 98765 1000 curl 4026531840 ";
  const struct {
    std::string line;
    std::string why;
  } cases[] = {
      {"", "empty field"},
      {"ended  7 5", "empty field"},
      {"ended 7 5 ", "empty field"},
      {" ended 7 5", "empty field"},
      {"close 7 5", "unknown event"},
      {"Ended 7 5", "unknown event"},
      {"ended 7", "1 fields where ended has 2"},
      {"ended 7 5 9", "3 fields where ended has 2"},
      {"ended 0 5", "bad cookie"},
      {"ended 07 5", "bad cookie"},
      {"ended -7 5", "bad cookie"},
      {"ended +7 5", "bad cookie"},
      {"ended 7x 5", "bad cookie"},
      {"ended 18446744073709551616 5", "bad cookie"},
      {"ended 7 5.0", "bad boot time"},
      {"established 7 65536 5", "bad local port"},
      {"refused 7 -1 5", "bad local port"},
      {"lost 0", "bad lost total"},
      {"connect 4242 4294967296 98765 1000 curl 4026531840 0ad50101:0 cb007105:443" + tail,
       "bad pid"},
      {"connect 4242 3117 98765 1000 cu%rl 4026531840 0ad50101:0 cb007105:443" + tail,
       "bad command"},
      {"connect 4242 3117 98765 1000 cu%0arl 4026531840 0ad50101:0 cb007105:443" + tail,
       "bad command"},
      {"connect 4242 3117 98765 1000 - 4026531840 0ad50101:0 cb007105:443" + tail, "bad command"},
      {head + "0ad5010:0 cb007105:443" + tail, "bad local endpoint"},
      {head + "0AD50101:0 cb007105:443" + tail, "bad local endpoint"},
      {head + "0ad50101 cb007105:443" + tail, "bad local endpoint"},
      {head + "10.213.1.1:0 cb007105:443" + tail, "bad local endpoint"},
      {head + "0ad50101:0 cb007105:" + tail, "bad remote endpoint"},
      {head + "0ad50101:0 cb007105:443:1" + tail, "bad remote endpoint"},
      {head + "0ad50101:0 20010db8000000000000000000000001:443" + tail,
       "not of the local one's family"},
      {head + "0ad50101:0 cb007105:443 123456789012 2049 131075 checked /usr/bin/curl",
       "bad image check"},
      {head + "0ad50101:0 cb007105:443 123456789012 2049 131075 verified -",
       "verified but missing"},
      {head + "0ad50101:0 cb007105:443 123456789012 2049 131075 verified /usr/bin/a\tb",
       "bad image path"},
      {"accepted 1 4026532290 0ad50101:22 cb007105:5000", "4 fields where accepted has 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string error;
    EXPECT_FALSE(ParseKernelEvent(c.line, &error).has_value());
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_NE(error.find("event line \""), std::string::npos) << error;
  }
}

std::string Stream(const std::vector<std::string>& lines) {
  std::string text = std::string(kEventStreamHeading) + "\n";
  for (const auto& line : lines) text += line + "\n";
  return text;
}

TEST(KernelEventReader, TakesLinesInPiecesOfAnySize) {
  const std::string text =
      Stream({kConnectLine, "established 4242 40000 5", "lost 3", "ended 4242 6", "lost 9"});
  for (const size_t piece : {size_t{1}, size_t{7}, text.size()}) {
    SCOPED_TRACE(piece);
    KernelEventReader reader;
    std::vector<KernelEvent> events;
    std::string error;
    for (size_t at = 0; at < text.size(); at += piece) {
      ASSERT_TRUE(reader.Feed(std::string_view(text).substr(at, piece), &events, &error)) << error;
    }
    EXPECT_TRUE(reader.Started());
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], Connect());
    EXPECT_EQ(events[3].kind, Kind::Ended);
    EXPECT_EQ(events[4].lostTotal, 9u);
  }
}

TEST(KernelEventReader, StopsAtTheFirstFaultNamingItsLine) {
  const struct {
    std::string text;
    std::string why;
    size_t before;  // events read before the fault
  } cases[] = {
      {"kelvaro-events 2\n" + kConnectLine + "\n", "line 1: not the heading", 0},
      {"\n", "line 1: not the heading", 0},
      {Stream({"ended 7 5", "ended 7"}), "line 3: 1 fields where ended has 2", 1},
      {Stream({"lost 4", "ended 7 5", "lost 4"}), "line 4: the lost total 4 does not grow", 2},
      {Stream({"ended 7 5\r"}), "line 2: bad boot time", 0},
      {Stream({"ended 7 5"}) + std::string(kLongestEventLine, 'x'), "line 3: longer than", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    KernelEventReader reader;
    std::vector<KernelEvent> events;
    std::string error;
    EXPECT_FALSE(reader.Feed(c.text, &events, &error));
    EXPECT_EQ(error.rfind(c.why, 0), 0u) << error;
    EXPECT_EQ(events.size(), c.before);
    // Nothing more is taken after a fault, however good.
    std::string again;
    EXPECT_FALSE(reader.Feed("ended 8 5\n", &events, &again));
    EXPECT_EQ(again, error);
    EXPECT_EQ(events.size(), c.before);
  }
}

}  // namespace
}  // namespace kv::core
