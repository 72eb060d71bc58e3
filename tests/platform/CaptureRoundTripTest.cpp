// The capture as the helper writes it, cut as the program reads it: every
// socket comes back as the same protocol, state word, remote endpoint and
// identifier, however its addresses push the columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "core/CaptureRow.h"
#include "platform/CaptureFormat.h"
#include "platform/CaptureText.h"
#include "platform/SocketRows.h"

namespace kv::platform {
namespace {

using core::ConnectionRow;

// What the cutter gives for a TCP row with data still flowing, ...
ConnectionRow Cut(const char* head, const char* state, const char* id, const char* remote,
                  const char* host, bool tcp, bool open, bool loopback) {
  // Sets the eight fields that Fields compares; any other member of ConnectionRow keeps its
  // default.
  ConnectionRow row;
  row.Head = head;
  row.State = state;
  row.ScanProcessId = id;
  row.ScanRemoteEndpoint = remote;
  row.RemoteHost = host;
  row.IsTcp = tcp;
  row.IsOpen = open;
  row.IsLoopback = loopback;
  return row;
}
ConnectionRow Open(const char* state, const char* id, const char* remote, const char* host,
                   bool loopback = false) {
  return Cut("TCP", state, id, remote, host, true, true, loopback);
}
// ... for any other TCP row, ...
ConnectionRow Quiet(const char* state) { return Cut("TCP", state, "", "", "", true, false, false); }
// ... and for a UDP row.
ConnectionRow Datagram() { return Cut("UDP", "", "", "", "", false, false, false); }

// A tuple of the eight cut fields, so one EXPECT_EQ compares them all and vectors of them can be
// sorted.
auto Fields(const ConnectionRow& r) {
  return std::make_tuple(r.Head, r.State, r.ScanProcessId, r.ScanRemoteEndpoint, r.RemoteHost,
                         r.IsTcp, r.IsOpen, r.IsLoopback);
}

// One case: the SocketRow to write and the ConnectionRow the cutter must give back for its line.
struct RoundTrip {
  const char* what;
  SocketRow row;
  ConnectionRow cut;
};

const SocketAddress kLocal = V4({10, 0, 0, 2}, 49200);
const SocketAddress kRemote = V4({203, 0, 113, 5}, 443);
// "[fe80::1234:5678:9abc:def0%12]:65535" is 36 characters, well past the 23-character column, so
// it pushes the foreign field right.
const SocketAddress kLongLocal = V6({0xfe80, 0, 0, 0, 0x1234, 0x5678, 0x9abc, 0xdef0}, 65535, 12);

// The usual row: kLocal to kRemote in state, held by pid; and what it cuts
// into while data flows.
SocketRow Usual(TcpState state, uint32_t pid) { return Tcp(kLocal, kRemote, state, pid); }
// The remote host is the remote endpoint without its port.
ConnectionRow OpenUsual(const char* state, const char* id) {
  return Open(state, id, "203.0.113.5:443", "203.0.113.5");
}

std::vector<RoundTrip> Cases() {
  return {
      {"IPv4", Usual(TcpState::Established, 4312), OpenUsual("ESTABLISHED", "4312")},
      {"IPv4 loopback",
       Tcp(V4({127, 0, 0, 1}, 5000), V4({127, 0, 0, 1}, 5354), TcpState::Established, 88),
       Open("ESTABLISHED", "88", "127.0.0.1:5354", "127.0.0.1", true)},
      {"IPv6",
       Tcp(V6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 2}, 5000), V6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}, 443),
           TcpState::Established, 88),
       Open("ESTABLISHED", "88", "[2001:db8::1]:443", "2001:db8::1")},
      {"IPv6 loopback",
       Tcp(V6({0, 0, 0, 0, 0, 0, 0, 1}, 5000), V6({0, 0, 0, 0, 0, 0, 0, 1}, 8080),
           TcpState::Established, 88),
       Open("ESTABLISHED", "88", "[::1]:8080", "::1", true)},
      {"IPv6 with scope",
       Tcp(V6({0xfe80, 0, 0, 0, 0, 0, 0, 2}, 40000, 3), V6({0xfe80, 0, 0, 0, 0, 0, 0, 1}, 22, 3),
           TcpState::Established, 901),
       Open("ESTABLISHED", "901", "[fe80::1%3]:22", "fe80::1%3")},
      {"IPv4-mapped",
       Tcp(V6({0, 0, 0, 0, 0, 0xffff, 0x0a00, 0x0002}, 8080),
           V6({0, 0, 0, 0, 0, 0xffff, 0xc633, 0x6407}, 51000), TcpState::Established, 77),
       Open("ESTABLISHED", "77", "198.51.100.7:51000", "198.51.100.7")},
      {"IPv4-mapped loopback",
       Tcp(V6({0, 0, 0, 0, 0, 0xffff, 0x7f00, 1}, 8080),
           V6({0, 0, 0, 0, 0, 0xffff, 0x7f00, 1}, 51000), TcpState::Established, 77),
       Open("ESTABLISHED", "77", "127.0.0.1:51000", "127.0.0.1", true)},
      {"long addresses push the columns",
       Tcp(kLongLocal, V6({0x2001, 0xdb8, 0xaaaa, 0xbbbb, 0xcccc, 0xdddd, 0xeeee, 0xffff}, 65535),
           TcpState::Established, 4294967295u),
       Open("ESTABLISHED", "4294967295", "[2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff]:65535",
            "2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff")},
      {"endpoints exactly as wide as their columns",
       Tcp(V6({0x2001, 0xdb8, 0, 0, 0, 0, 0xfff, 1}, 65535), V4({255, 255, 255, 255}, 65535),
           TcpState::CloseWait, 1),
       Open("CLOSE_WAIT", "1", "255.255.255.255:65535", "255.255.255.255")},
      {"a long remote address of a quiet row",
       Tcp(kLocal, V6({0x2001, 0xdb8, 0xaaaa, 0xbbbb, 0xcccc, 0xdddd, 0xeeee, 0xffff}, 65535),
           TcpState::TimeWait, 0),
       Quiet("TIME_WAIT")},
      // Every state: data still flows in four of them.
      {"CLOSED", Usual(TcpState::Closed, 4312), Quiet("CLOSED")},
      {"LISTENING", Tcp(V4({0, 0, 0, 0}, 135), V4({0, 0, 0, 0}, 0), TcpState::Listening, 884),
       Quiet("LISTENING")},
      {"SYN_SENT", Usual(TcpState::SynSent, 4312), Quiet("SYN_SENT")},
      {"SYN_RECEIVED", Usual(TcpState::SynReceived, 4312), Quiet("SYN_RECEIVED")},
      {"FIN_WAIT_1", Usual(TcpState::FinWait1, 4312), OpenUsual("FIN_WAIT_1", "4312")},
      {"FIN_WAIT_2", Usual(TcpState::FinWait2, 4312), OpenUsual("FIN_WAIT_2", "4312")},
      {"CLOSE_WAIT", Usual(TcpState::CloseWait, 4312), OpenUsual("CLOSE_WAIT", "4312")},
      {"CLOSING", Usual(TcpState::Closing, 4312), Quiet("CLOSING")},
      {"LAST_ACK", Usual(TcpState::LastAck, 4312), Quiet("LAST_ACK")},
      {"TIME_WAIT", Usual(TcpState::TimeWait, 4312), Quiet("TIME_WAIT")},
      {"UDP", Udp(V4({0, 0, 0, 0}, 500), 2976), Datagram()},
      {"UDP IPv6 with a long address", Udp(kLongLocal, 4294967295u), Datagram()},
      // Identifiers of every length a process identifier can have.
      {"1 digit", Usual(TcpState::Established, 7), OpenUsual("ESTABLISHED", "7")},
      {"2 digits", Usual(TcpState::Established, 42), OpenUsual("ESTABLISHED", "42")},
      {"3 digits", Usual(TcpState::Established, 884), OpenUsual("ESTABLISHED", "884")},
      {"5 digits", Usual(TcpState::Established, 12345), OpenUsual("ESTABLISHED", "12345")},
      {"6 digits", Usual(TcpState::Established, 123456), OpenUsual("ESTABLISHED", "123456")},
      {"7 digits", Usual(TcpState::Established, 4194303), OpenUsual("ESTABLISHED", "4194303")},
      {"8 digits", Usual(TcpState::Established, 12345678), OpenUsual("ESTABLISHED", "12345678")},
      {"9 digits", Usual(TcpState::Established, 123456789), OpenUsual("ESTABLISHED", "123456789")},
      {"10 digits", Usual(TcpState::Established, 1000000000),
       OpenUsual("ESTABLISHED", "1000000000")},
  };
}

// Each case is written by FormatCaptureRow and must cut back into exactly its expected fields.
TEST(CaptureRoundTrip, EachRowCutsBackIntoWhatWasWritten) {
  for (const RoundTrip& c : Cases()) {
    const std::string line = FormatCaptureRow(c.row);
    SCOPED_TRACE(std::string(c.what) + ": " + line);
    EXPECT_EQ(Fields(core::CutCaptureLine(line)), Fields(c.cut));
  }
}

TEST(CaptureRoundTrip, TheWholeCaptureCutsBackIntoItsRows) {
  std::vector<SocketRow> rows;
  std::vector<decltype(Fields(ConnectionRow{}))> expected;
  for (const RoundTrip& c : Cases()) {
    rows.push_back(c.row);
    expected.push_back(Fields(c.cut));
  }
  std::vector<std::string_view> lines;
  std::string bad;
  const std::string capture = FormatCapture(rows);
  ASSERT_TRUE(test::SplitCrLfLines(capture, &lines, &bad)) << bad;
  // Four heading lines plus one line per row.
  ASSERT_EQ(lines.size(), 4 + rows.size());
  // The heading cuts into no connection.
  for (size_t i = 0; i < 4; ++i) {
    const ConnectionRow heading = core::CutCaptureLine(lines[i]);
    // Heading lines must cut into rows that are neither TCP nor open, so a reader counting
    // connections ignores them.
    EXPECT_FALSE(heading.IsTcp || heading.IsOpen) << lines[i];
  }
  // The capture orders its rows; each still comes back once.
  std::vector<decltype(Fields(ConnectionRow{}))> cut;
  for (size_t i = 4; i < lines.size(); ++i) cut.push_back(Fields(core::CutCaptureLine(lines[i])));
  // FormatCapture reorders the rows, so both sides are sorted first. Equal sorted vectors mean
  // each expected cut appears exactly as many times as it was written.
  std::sort(expected.begin(), expected.end());
  std::sort(cut.begin(), cut.end());
  EXPECT_EQ(cut, expected);
}

}  // namespace
}  // namespace kv::platform
