#include <gtest/gtest.h>

#include "core/CaptureRow.h"
#include "core/Endpoint.h"
#include "support/CaptureLines.h"

namespace kv::core {
namespace {

using test::CaptureLine;

struct RowCase {
  const char* what;
  std::string line;
  bool tcp;
  bool open;
  std::string id;        // when open
  std::string endpoint;  // when open
  bool loopback;
};

class CaptureRowCases : public ::testing::TestWithParam<RowCase> {};

TEST_P(CaptureRowCases, CutsByFields) {
  const RowCase& c = GetParam();
  const ConnectionRow row = CutCaptureLine(c.line);
  EXPECT_EQ(row.IsTcp, c.tcp);
  EXPECT_EQ(row.IsOpen, c.open);
  if (c.open) {
    EXPECT_EQ(row.ScanProcessId, c.id);
    EXPECT_EQ(row.ScanRemoteEndpoint, c.endpoint);
    EXPECT_EQ(row.IsLoopback, c.loopback);
  } else {
    EXPECT_FALSE(row.IsLoopback);
  }
}

const std::string kLocal = "10.0.0.2:49200";
const std::string kRemote = "203.0.113.5:443";

INSTANTIATE_TEST_SUITE_P(
    Lines, CaptureRowCases,
    ::testing::Values(
        // The usual row, exactly as the capture writes it.
        RowCase{"example",
                "  TCP    10.0.0.2:49200         203.0.113.5:443        ESTABLISHED     4312", true,
                true, "4312", kRemote, false},
        // Identifiers of any length: fixed columns lost those of five digits or more.
        RowCase{"id3", CaptureLine("TCP", kLocal, kRemote, "ESTABLISHED", "884"), true, true, "884",
                kRemote, false},
        RowCase{"id5", CaptureLine("TCP", kLocal, kRemote, "ESTABLISHED", "12345"), true, true,
                "12345", kRemote, false},
        RowCase{"id7", CaptureLine("TCP", kLocal, kRemote, "ESTABLISHED", "4194303"), true, true,
                "4194303", kRemote, false},
        RowCase{"crlf", CaptureLine("TCP", kLocal, kRemote, "ESTABLISHED", "4312") + "\r\n", true,
                true, "4312", kRemote, false},
        RowCase{"lf", CaptureLine("TCP", kLocal, kRemote, "ESTABLISHED", "4312") + "\n", true, true,
                "4312", kRemote, false},
        // Loopback in every spelling; padding does not hide it.
        RowCase{"loop4",
                CaptureLine("TCP", "127.0.0.1:5000", "127.0.0.1:5354", "ESTABLISHED", "88"), true,
                true, "88", "127.0.0.1:5354", true},
        RowCase{"loop4net", CaptureLine("TCP", kLocal, "127.45.6.7:80", "ESTABLISHED", "88"), true,
                true, "88", "127.45.6.7:80", true},
        RowCase{"loop6", CaptureLine("TCP", "[::1]:5000", "[::1]:8080", "ESTABLISHED", "88"), true,
                true, "88", "[::1]:8080", true},
        RowCase{"mapped", CaptureLine("TCP", kLocal, "[::ffff:127.0.0.1]:80", "ESTABLISHED", "88"),
                true, true, "88", "[::ffff:127.0.0.1]:80", true},
        RowCase{"ext6",
                CaptureLine("TCP", "[2001:db8::2]:5000", "[2001:db8::1]:443", "ESTABLISHED", "88"),
                true, true, "88", "[2001:db8::1]:443", false},
        RowCase{"notloop", CaptureLine("TCP", kLocal, "128.0.0.1:80", "ESTABLISHED", "88"), true,
                true, "88", "128.0.0.1:80", false},
        RowCase{"mapped-ext",
                CaptureLine("TCP", kLocal, "[::ffff:198.51.100.7]:80", "ESTABLISHED", "88"), true,
                true, "88", "[::ffff:198.51.100.7]:80", false},
        // A foreign address without a port is still that address.
        RowCase{"nocolon", CaptureLine("TCP", kLocal, "203.0.113.5", "ESTABLISHED", "88"), true,
                true, "88", "203.0.113.5", false},
        // Half closed: one direction still carries data.
        RowCase{"closewait", CaptureLine("TCP", kLocal, kRemote, "CLOSE_WAIT", "4312"), true, true,
                "4312", kRemote, false},
        RowCase{"finwait1", CaptureLine("TCP", kLocal, kRemote, "FIN_WAIT_1", "4312"), true, true,
                "4312", kRemote, false},
        RowCase{"finwait2", CaptureLine("TCP", kLocal, kRemote, "FIN_WAIT_2", "4312"), true, true,
                "4312", kRemote, false},
        // Nothing flows any more, or not yet.
        RowCase{"listen", CaptureLine("TCP", "0.0.0.0:135", "0.0.0.0:0", "LISTENING", "884"), true,
                false, "", "", false},
        RowCase{"timewait", CaptureLine("TCP", kLocal, kRemote, "TIME_WAIT", "0"), true, false, "",
                "", false},
        RowCase{"synsent", CaptureLine("TCP", kLocal, kRemote, "SYN_SENT", "4312"), true, false, "",
                "", false},
        RowCase{"lastack", CaptureLine("TCP", kLocal, kRemote, "LAST_ACK", "4312"), true, false, "",
                "", false},
        RowCase{"lowercase", CaptureLine("TCP", kLocal, kRemote, "established", "4312"), true,
                false, "", "", false},
        // Not TCP at all.
        RowCase{"udp", CaptureLine("UDP", "0.0.0.0:500", "*:*", "", "1234"), false, false, "", "",
                false},
        RowCase{"tcp-lower", CaptureLine("tcp", kLocal, kRemote, "ESTABLISHED", "4312"), false,
                false, "", "", false},
        RowCase{"heading",
                "  Proto  Local Address          Foreign Address        State           PID", false,
                false, "", "", false},
        RowCase{"title", "Active Connections", false, false, "", "", false},
        RowCase{"blank", "", false, false, "", "", false},
        RowCase{"crlf-only", "\r\n", false, false, "", "", false},
        // Garbage that starts like a row.
        RowCase{"short", "  TCP    ESTABLISHED", true, false, "", "", false},
        RowCase{"noid", CaptureLine("TCP", kLocal, kRemote, "ESTABLISHED", ""), true, false, "", "",
                false},
        RowCase{"badid", CaptureLine("TCP", kLocal, kRemote, "ESTABLISHED", "12x"), true, false, "",
                "", false},
        RowCase{"hugeid", CaptureLine("TCP", kLocal, kRemote, "ESTABLISHED", "123456789012"), true,
                false, "", "", false},
        RowCase{"extra", CaptureLine("TCP", kLocal, kRemote, "ESTABLISHED", "4312 more"), true,
                false, "", "", false},
        RowCase{"overlong",
                "  TCP    " + std::string(100000, 'x') + " " + kRemote + " ESTABLISHED 4312 x",
                true, false, "", "", false}),
    [](const ::testing::TestParamInfo<RowCase>& param) {
      std::string name = param.param.what;
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace kv::core
