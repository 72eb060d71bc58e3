// Who the capture helper says holds each socket, on real sockets in a test
// host: a socket parked where no descriptor table shows it is held by no
// process, told apart from one its holder holds.
//
// The helper can say "held by no process" only when it has read every
// process's descriptors; a machine may have processes even root cannot read
// (a sandbox's first process). The test therefore runs the helper in a
// process namespace of its own, whose /proc shows the test's programs alone.

#include <gtest/gtest.h>

#include <map>

#include "core/CaptureReport.h"
#include "core/CaptureRow.h"
#include "platform/CaptureTestSupport.h"
#include "support/Netns.h"
#include "support/TcpService.h"
#include "support/TempDir.h"
#include "support/TestUser.h"

namespace kv::test {
namespace {

constexpr int kPort = 7777;

TEST(CaptureHolders, ASocketParkedInAQueueIsHeldByNoProcess) {
  std::string why;
  if (!Netns::Available(&why)) GTEST_SKIP() << why;
  Netns net;
  const auto links = net.Chain({"client", "server"});
  ASSERT_TRUE(net.ok()) << net.error();
  ASSERT_GT(StartHoldingService(net, "server", kPort), 0) << net.error();
  TempDir dir("kv holders");
  const std::string client = ShellQuote(KV_BINARY_DIR "/kv-test-client");
  const std::string server = links[0].addressB;
  // One client parks its socket in a local socket's queue, another holds its
  // own; the helper runs once both are ready.
  const std::string script =
      client + " " + server + " 7777 park > " + ShellQuote(dir.File("parked")) + " & p=$!; " +
      client + " " + server + " 7777 hold > " + ShellQuote(dir.File("held")) + " & h=$!; " +
      "for i in $(seq 100); do [ -s " + ShellQuote(dir.File("parked")) + " ] && [ -s " +
      ShellQuote(dir.File("held")) + " ] && break; sleep 0.05; done; " +
      ShellQuote(CaptureHelper()) + " " + ShellQuote(dir.File("list.txt")) + " > " +
      ShellQuote(dir.File("report")) + "; kill $p $h";
  std::string output;
  ASSERT_EQ(net.Exec("client", {"unshare", "--pid", "--fork", "--mount-proc", "sh", "-c", script},
                     &output),
            0)
      << output;
  std::string error;
  const auto report = core::ParseCaptureReport(ReadWholeFile(dir.File("report")), &error);
  ASSERT_TRUE(report) << error;
  std::map<core::Holder, int> holders;
  for (const core::CaptureLine& line : report->lines) {
    const core::ConnectionRow row = core::CutCaptureLine(line.text);
    if (line.socket && row.IsOpen && row.ScanRemoteEndpoint == server + ":7777") {
      ++holders[line.holder];
    }
  }
  EXPECT_EQ(holders,
            (std::map<core::Holder, int>{{core::Holder::Process, 1}, {core::Holder::None, 1}}));
}

}  // namespace
}  // namespace kv::test
