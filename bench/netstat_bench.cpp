// Capture speed: `vantrel-netstat PATH` against `ss -tanp` on a machine
// holding 1,000 and then 10,000 established loopback connections, and the time to cut a 10,000-row
// capture into rows.
//
// Both programs are started the same way (posix_spawn, waited for) several
// times, alternately, and the median is shown.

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
#include "monitor/CaptureRow.h"
#include "platform/CaptureFormat.h"

extern char** environ;

namespace {

using kv::bench::Clock;
using kv::bench::Median;
using kv::bench::Milliseconds;
using kv::bench::RaiseDescriptorLimit;
using kv::bench::TimeProgram;
constexpr int kRuns = 9;

bool ReadAll(int fd, void* data, size_t size) {
  return read(fd, data, size) == static_cast<ssize_t>(size);
}

// Established loopback connections: the accepted ends in this process, the
// connecting ends in a child process, so neither needs more than one
// descriptor per connection. Every socket is closed on exec, so the programs
// measured do not inherit (and then find in their own descriptor table) the
// connections.
class LoopbackConnections {
 public:
  LoopbackConnections() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int toChild[2];
    int fromChild[2];
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 4096) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
      perror("listener");
      return;
    }
    child_ = fork();
    if (child_ == 0) {
      close(toChild[1]);
      close(fromChild[0]);
      close(listener_);
      RunClients(address, toChild[0], fromChild[1]);
    }
    close(toChild[0]);
    close(fromChild[1]);
    toChild_ = toChild[1];
    fromChild_ = fromChild[0];
  }

  ~LoopbackConnections() {
    if (child_ > 0) {
      close(toChild_);  // the child ends when its command pipe closes
      close(fromChild_);
      waitpid(child_, nullptr, 0);
    }
    for (int fd : accepted_) close(fd);
    if (listener_ >= 0) close(listener_);
  }

  bool ok() const { return child_ > 0; }
  size_t connections() const { return accepted_.size(); }

  // Asks the child for count connections in all and accepts them. The
  // child's answer (how many it holds) may come before the last accept; a
  // child that could not connect them all ends the wait early.
  bool GrowTo(size_t count) {
    if (write(toChild_, &count, sizeof count) != sizeof count) return false;
    size_t held = 0;
    bool answered = false;
    while (!answered || accepted_.size() < held) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {fromChild_, POLLIN, 0}};
      if (poll(fds, answered ? 1 : 2, 10000) <= 0) {
        fprintf(stderr, "connections stalled at %zu\n", accepted_.size());
        return false;
      }
      if (!answered && fds[1].revents != 0) {
        if (!ReadAll(fromChild_, &held, sizeof held)) return false;
        answered = true;
      }
      if (fds[0].revents != 0) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
          perror("accept");
          return false;
        }
        accepted_.push_back(fd);
      }
    }
    return held == count;
  }

 private:
  // The child: on each count read from commands, connects until it holds
  // that many connections and reports how many it holds.
  [[noreturn]] static void RunClients(const sockaddr_in& address, int commands, int replies) {
    std::vector<int> clients;
    size_t count = 0;
    while (ReadAll(commands, &count, sizeof count)) {
      while (clients.size() < count) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 ||
            connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
          perror("connect");
          break;
        }
        clients.push_back(fd);
      }
      const size_t held = clients.size();
      if (write(replies, &held, sizeof held) != sizeof held) break;
    }
    _exit(0);
  }

  int listener_ = -1;
  pid_t child_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::vector<int> accepted_;
};

bool CompareCaptures(size_t connections, const std::string& helper, const std::string& ss,
                     const std::string& capturePath) {
  std::vector<double> ours;
  std::vector<double> theirs;
  // One run each first, to have both programs in the page cache.
  TimeProgram({helper, capturePath}, nullptr);
  TimeProgram({ss, "-tanp"}, "/dev/null");
  for (int i = 0; i < kRuns; ++i) {
    ours.push_back(TimeProgram({helper, capturePath}, nullptr));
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
      established += kv::monitor::CutCaptureLine(line).IsEstablished ? 1 : 0;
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
