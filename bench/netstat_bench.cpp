// Capture speed: `vantrel-netstat PATH` against `ss -tanp` on a machine
// holding 1,000 and then 10,000 established loopback connections, and the
// time to cut a 10,000-row capture into rows.
//
// Both programs are started the same way (posix_spawn, waited for) several
// times, alternately, and the median is shown. The helper writes the capture
// file and reports on its standard output, ss lists on its own: both outputs
// go to /dev/null. (verify_bench times the helper as the program runs it,
// over connections to another computer.)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "LoopbackConnections.h"
#include "core/CaptureRow.h"
#include "platform/CaptureFormat.h"
#include "support/CaptureScope.h"

extern char** environ;

namespace {

using kv::bench::Clock;
using kv::bench::LoopbackConnections;
using kv::bench::Median;
using kv::bench::Milliseconds;
using kv::bench::RaiseDescriptorLimit;
using kv::bench::TimeProgram;
constexpr int kRuns = 9;

bool CompareCaptures(size_t connections, const std::string& helper, const std::string& ss,
                     const std::string& capturePath) {
  std::vector<double> ours;
  std::vector<double> theirs;
  // One run each first, to have both programs in the page cache.
  TimeProgram({helper, capturePath}, "/dev/null");
  TimeProgram({ss, "-tanp"}, "/dev/null");
  for (int i = 0; i < kRuns; ++i) {
    ours.push_back(TimeProgram({helper, capturePath}, "/dev/null"));
    theirs.push_back(TimeProgram({ss, "-tanp"}, "/dev/null"));
  }
  if (*std::min_element(ours.begin(), ours.end()) < 0 ||
      *std::min_element(theirs.begin(), theirs.end()) < 0) {
    fprintf(stderr, "a capture program failed\n");
    return false;
  }
  const double a = Median(ours);
  const double b = Median(theirs);
  printf(
      "%6zu connections: vantrel-netstat PATH %8.2f ms   ss -tanp > /dev/null %8.2f ms   "
      "ratio %.2f\n",
      connections, a, b, a / b);
  return true;
}

// A synthetic capture of `rows` established rows, and the time to cut it.
bool TimeCutting(size_t rows) {
  std::vector<kv::platform::SocketRow> table;
  for (size_t i = 0; i < rows; ++i) {
    kv::platform::SocketRow row;
    row.state = kv::platform::TcpState::Established;
    row.local.bytes = {10, 0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
    row.local.port = static_cast<uint16_t>(40000 + i % 20000);
    row.remote.ipv6 = i % 4 == 0;
    row.remote.bytes = {0x20,
                        0x01,
                        0x0d,
                        0xb8,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        static_cast<uint8_t>(i >> 8),
                        static_cast<uint8_t>(i)};
    row.remote.port = 443;
    row.processId = static_cast<uint32_t>(1000 + i % 3000000);
    table.push_back(row);
  }
  const std::string capture = kv::platform::FormatCapture(table);
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < capture.size();) {
    const size_t end = capture.find('\n', start);
    lines.push_back(std::string_view(capture).substr(start, end - start + 1));
    start = end + 1;
  }
  std::vector<double> times;
  size_t established = 0;
  for (int run = 0; run < kRuns; ++run) {
    established = 0;
    const auto start = Clock::now();
    for (std::string_view line : lines) {
      established += kv::core::CutCaptureLine(line).IsOpen ? 1 : 0;
    }
    times.push_back(Milliseconds(Clock::now() - start));
  }
  if (established != rows) {
    fprintf(stderr, "cutting found %zu established rows of %zu\n", established, rows);
    return false;
  }
  const double median = Median(times);
  printf("cutting a %zu-row capture: %.2f ms (%.0f ns a row)\n", rows, median,
         median * 1e6 / static_cast<double>(rows));
  return true;
}

}  // namespace

int main() {
  // ss reads this namespace alone: so does the helper here.
  kv::test::CaptureOwnNamespaceOnly();
  const std::string helper = std::string(KV_BINARY_DIR) + "/vantrel-netstat";
  std::string ss;
  for (const char* candidate : {"/usr/bin/ss", "/bin/ss", "/usr/sbin/ss", "/sbin/ss"}) {
    if (access(candidate, X_OK) == 0) {
      ss = candidate;
      break;
    }
  }
  if (ss.empty()) {
    fprintf(stderr, "ss (iproute2) is not installed: nothing to compare with\n");
    return 1;
  }
  if (!RaiseDescriptorLimit(10000 + 256)) {
    perror("setrlimit RLIMIT_NOFILE");
    return 1;
  }
  char capturePath[] = "/tmp/kv-netstat-bench.XXXXXX";
  const int captureFd = mkstemp(capturePath);
  if (captureFd < 0) {
    perror("mkstemp");
    return 1;
  }
  close(captureFd);

  bool ok = true;
  {
    LoopbackConnections connections;
    ok = connections.ok();
    for (size_t size : {1000, 10000}) {
      ok = ok && connections.GrowTo(size) &&
           CompareCaptures(connections.connections(), helper, ss, capturePath);
    }
  }
  unlink(capturePath);
  ok = TimeCutting(10000) && ok;
  return ok ? 0 : 1;
}
