/*
 * Checks the text side of the capture without opening any sockets. FormatAddress and
 * FormatEndpoint turn SocketAddress values built by V4 and V6 into text. FormatCaptureRow lays one
 * SocketRow, built with Tcp or Udp, into fixed columns under the heading. FormatCapture joins the
 * heading and the sorted rows, ending each line with CR LF. Expectations are literal strings or
 * column offsets taken from the heading text. Where whole fields matter more than spacing, rows
 * are split back with test::Fields and test::SplitCrLfLines.
 */
#include <gtest/gtest.h>

#include "platform/CaptureFormat.h"
#include "platform/CaptureText.h"
#include "platform/SocketRows.h"

namespace kv::platform {
namespace {

// Only a run of two or more zero groups becomes "::", so {1,0,0,2,0,0,0,3} has runs of two and
// three and the longer, later one collapses into "1:0:0:2::3". Groups print in lowercase without
// leading zeros, and a nonzero scope is appended as "%3". Only five zero groups followed by ffff
// count as a mapped IPv4 address, so the last case, with four zero groups, stays IPv6.
TEST(CaptureFormat, AddressTexts) {
  const struct {
    SocketAddress address;
    const char* text;
  } cases[] = {
      {V4({10, 0, 0, 2}, 0), "10.0.0.2"},
      {V4({0, 0, 0, 0}, 0), "0.0.0.0"},
      {V4({255, 255, 255, 255}, 0), "255.255.255.255"},
      {V6({0, 0, 0, 0, 0, 0, 0, 0}, 0), "::"},
      {V6({0, 0, 0, 0, 0, 0, 0, 1}, 0), "::1"},
      {V6({1, 0, 0, 0, 0, 0, 0, 0}, 0), "1::"},
      {V6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 0x1}, 0), "2001:db8::1"},
      // A single zero group stays; of two equal runs the first is shortened.
      {V6({0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}, 0), "2001:db8:0:1:1:1:1:1"},
      {V6({0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}, 0), "2001:db8::1:0:0:1"},
      {V6({1, 0, 0, 2, 0, 0, 0, 3}, 0), "1:0:0:2::3"},
      {V6({0xfe80, 0, 0, 0, 0x0a1b, 0x2c3d, 0x4e5f, 0xABCD}, 0, 3), "fe80::a1b:2c3d:4e5f:abcd%3"},
      // The IPv4 peer of a dual-stack socket is shown as the IPv4 address.
      {V6({0, 0, 0, 0, 0, 0xffff, 0x7f00, 0x0001}, 0), "127.0.0.1"},
      {V6({0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0202}, 0), "192.0.2.2"},
      {V6({0, 0, 0, 0, 0xffff, 0xffff, 0xc000, 0x0202}, 0), "::ffff:ffff:c000:202"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatAddress(c.address), c.text);
  }
  // An IPv6 address is bracketed before ":port" so the port's colon stays apart from the address's
  // colons.
  EXPECT_EQ(FormatEndpoint(V4({127, 0, 0, 1}, 5354)), "127.0.0.1:5354");
  EXPECT_EQ(FormatEndpoint(V6({0, 0, 0, 0, 0, 0, 0, 1}, 443)), "[::1]:443");
}

// Even an empty row list gives the full heading: an empty line, the title, an empty line and the
// column line, each ended by CR LF.
TEST(CaptureFormat, HeadingLinesEndWithCrLf) {
  EXPECT_EQ(FormatCapture({}),
            "\r\nActive Connections\r\n\r\n"
            "  Proto  Local Address          Foreign Address        State           PID\r\n");
}

TEST(CaptureFormat, RowsKeepTheColumnsOfTheHeading) {
  const std::string heading =
      "  Proto  Local Address          Foreign Address        State           PID";
  // Widths follow the heading: two spaces, then the protocol padded to 7, each endpoint padded to
  // 23, the state padded to 16, then the identifier unpadded. Local therefore starts at index 9,
  // foreign at 32, state at 55 and PID at 71. UDP rows put "*:*" as foreign and have no state, so
  // their identifier sits in the state column.
  const struct {
    SocketRow row;
    const char* text;
  } cases[] = {
      {Tcp(V4({10, 0, 0, 2}, 49200), V4({203, 0, 113, 5}, 443), TcpState::Established, 4312),
       "  TCP    10.0.0.2:49200         203.0.113.5:443        ESTABLISHED     4312"},
      {Tcp(V4({0, 0, 0, 0}, 135), V4({0, 0, 0, 0}, 0), TcpState::Listening, 884),
       "  TCP    0.0.0.0:135            0.0.0.0:0              LISTENING       884"},
      {Tcp(V6({0, 0, 0, 0, 0, 0, 0, 0}, 445), V6({0, 0, 0, 0, 0, 0, 0, 0}, 0), TcpState::Listening,
           4),
       "  TCP    [::]:445               [::]:0                 LISTENING       4"},
      {Tcp(V4({127, 0, 0, 1}, 5354), V4({127, 0, 0, 1}, 49670), TcpState::TimeWait, 0),
       "  TCP    127.0.0.1:5354         127.0.0.1:49670        TIME_WAIT       0"},
      {Udp(V4({0, 0, 0, 0}, 500), 2976),
       "  UDP    0.0.0.0:500            *:*                    2976"},
      {Udp(V6({0, 0, 0, 0, 0, 0, 0, 1}, 1900), 123456),
       "  UDP    [::1]:1900             *:*                    123456"},
  };
  for (const auto& c : cases) {
    const std::string row = FormatCaptureRow(c.row);
    EXPECT_EQ(row, c.text);
    // Each field starts under its heading.
    EXPECT_EQ(row.find_first_not_of(' ', 5), heading.find("Local"));
    // Starting one before the foreign column requires index 31 to be a space, so the foreign field
    // starts exactly at index 32.
    EXPECT_EQ(row.find_first_not_of(' ', heading.find("Foreign") - 1), heading.find("Foreign"));
  }
}

// An endpoint wider than its column is followed by exactly one space, so later fields shift right
// but the row still splits on whitespace.
TEST(CaptureFormat, LongAddressesPushColumnsRightButStaySeparated) {
  const SocketAddress longLocal = V6({0xfe80, 0, 0, 0, 0x1234, 0x5678, 0x9abc, 0xdef0}, 65535, 12);
  const SocketAddress longRemote =
      V6({0x2001, 0xdb8, 0xaaaa, 0xbbbb, 0xcccc, 0xdddd, 0xeeee, 0xffff}, 65535);
  const std::string row =
      FormatCaptureRow(Tcp(longLocal, longRemote, TcpState::Established, 4294967295u));
  EXPECT_EQ(row,
            "  TCP    [fe80::1234:5678:9abc:def0%12]:65535 "
            "[2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff]:65535 ESTABLISHED     4294967295");

  // An address of exactly the column width still gets a space after it.
  const SocketAddress exact = V4({255, 255, 255, 255}, 65535);  // 21 characters
  // "[2001:db8::fff:1]:65535" fills the 23-character local column exactly, so padding adds nothing
  // and only the forced separator follows it.
  const SocketAddress exact23 = V6({0x2001, 0xdb8, 0, 0, 0, 0, 0xfff, 1}, 65535);
  ASSERT_EQ(FormatEndpoint(exact23).size(), 23u);
  const std::string exactRow = FormatCaptureRow(Tcp(exact23, exact, TcpState::SynSent, 1));
  const auto fields = test::Fields(exactRow);
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[1], FormatEndpoint(exact23));
  EXPECT_EQ(fields[3], "SYN_SENT");
  // One space follows the full-width local endpoint. The 21-character foreign endpoint is padded
  // to 23, hence two spaces before SYN_SENT.
  EXPECT_NE(exactRow.find("]:65535 255.255.255.255:65535  SYN_SENT"), std::string::npos)
      << exactRow;
}

// No state word contains a space, so every TCP row splits into exactly five fields: protocol,
// local, foreign, state, identifier.
TEST(CaptureFormat, EveryStateHasItsWordAndCutsIntoFiveFields) {
  const struct {
    TcpState state;
    const char* word;
  } cases[] = {
      {TcpState::Closed, "CLOSED"},           {TcpState::Listening, "LISTENING"},
      {TcpState::SynSent, "SYN_SENT"},        {TcpState::SynReceived, "SYN_RECEIVED"},
      {TcpState::Established, "ESTABLISHED"}, {TcpState::FinWait1, "FIN_WAIT_1"},
      {TcpState::FinWait2, "FIN_WAIT_2"},     {TcpState::CloseWait, "CLOSE_WAIT"},
      {TcpState::Closing, "CLOSING"},         {TcpState::LastAck, "LAST_ACK"},
      {TcpState::TimeWait, "TIME_WAIT"},
  };
  for (const auto& c : cases) {
    const auto row =
        FormatCaptureRow(Tcp(V6({0, 0, 0, 0, 0, 0, 0, 1}, 1), V4({192, 0, 2, 1}, 2), c.state, 77));
    const auto fields = test::Fields(row);
    ASSERT_EQ(fields.size(), 5u) << row;
    EXPECT_EQ(fields[0], "TCP");
    EXPECT_EQ(fields[3], c.word);
    EXPECT_EQ(fields[4], "77");
  }
}

TEST(CaptureFormat, RowsAreOrderedTcpFirstThenIpv4ThenByLocalEndpoint) {
  const std::string capture = FormatCapture({
      Udp(V4({0, 0, 0, 0}, 53), 5),
      Tcp(V6({0, 0, 0, 0, 0, 0, 0, 1}, 80), {}, TcpState::Listening, 4),
      Tcp(V4({10, 0, 0, 1}, 22), {}, TcpState::Listening, 3),
      Tcp(V4({9, 0, 0, 1}, 22), {}, TcpState::Listening, 2),
      Tcp(V4({9, 0, 0, 1}, 21), {}, TcpState::Listening, 1),
  });
  std::vector<std::string_view> lines;
  std::string bad;
  ASSERT_TRUE(test::SplitCrLfLines(capture, &lines, &bad)) << bad;
  // Four heading lines, starting with the empty one, plus five rows.
  ASSERT_EQ(lines.size(), 9u);
  std::vector<std::string_view> pids;
  // The identifier is the last field of both TCP and UDP rows, so back() finds it for either
  // protocol.
  for (size_t i = 4; i < lines.size(); ++i) pids.push_back(test::Fields(lines[i]).back());
  EXPECT_EQ(pids, (std::vector<std::string_view>{"1", "2", "3", "4", "5"}));
}

}  // namespace
}  // namespace kv::platform
