#pragma once
// Established TCP connections to another computer, for the benchmarks that
// time what the user meets: a fresh pair of test hosts (network namespaces,
// tests/support/Netns.h) for each table, so that no socket of an earlier
// size (TIME_WAIT included) is left in the one measured.
//
//   client 10.213.1.1 ── veth ── 10.213.1.2 server
//
// The client host holds the connections: about 100 holder processes, each
// holding its share, as many programs of a busy machine would. The server
// host only listens, on kListeners ports, and never accepts: the kernel
// completes every handshake into the listeners' queues, so the server holds
// no descriptor per connection and adds nothing to what a tool reading
// /proc/*/fd has to read. The program measured and the reference tool both
// run in the client host, where every socket is one of these connections to
// a non-loopback address; nothing else there uses TCP.
//
// The holders are forks of the benchmark that make only system calls (the
// benchmark has threads once its QApplication exists), so /proc names them
// by the benchmark's own executable.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/Netns.h"

namespace kv::bench {

class ExternalConnections {
 public:
  static constexpr const char* kClient = "client";
  static constexpr const char* kServer = "server";
  static constexpr int kListeners = 4;
  static constexpr int kFirstPort = 5001;

  // count connections held by holders processes. ok() tells whether they all
  // stand; error() says why not.
  explicit ExternalConnections(size_t count, int holders = 100) : count_(count) {
    Make(count, holders);
  }

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  size_t count() const { return count_; }
  test::Netns& Net() { return net_; }
  const std::string& ServerAddress() const { return serverAddress_; }

 private:
  // In a child: it is killed when the benchmark ends, also when the
  // benchmark dies without its teardown. False when it has ended already.
  static bool EndWithBenchmark(pid_t benchmark) {
    return prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == benchmark;
  }

  bool Make(size_t count, int holders) {
    const std::vector<test::Netns::Link> links = net_.Chain({kClient, kServer});
    if (!net_.ok()) return Fail("test hosts: " + net_.error());
    serverAddress_ = links[0].addressB;
    // Queues deep enough for every connection on kListeners listeners, and
    // the whole port range for the client's side (30,000 connections to one
    // address need more than the default 28,000 ports, spread over the
    // listeners' ports as they are).
    if (!net_.Sysctl(kServer, "net.core.somaxconn", "65535") ||
        !net_.Sysctl(kServer, "net.ipv4.tcp_max_syn_backlog", "65535") ||
        !net_.Sysctl(kClient, "net.ipv4.ip_local_port_range", "1024 65535")) {
      return Fail("test hosts: " + net_.error());
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    inet_pton(AF_INET, serverAddress_.c_str(), &server.sin_addr);

    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return Fail("pipe");
    const int readyIn = ready[0];
    const int readyOut = ready[1];
    // The server: listens, says so, and waits to be killed.
    const pid_t benchmark = getpid();
    net_.Fork(kServer, [server, readyOut, benchmark]() mutable {
      if (!EndWithBenchmark(benchmark)) return 1;
      for (int i = 0; i < kListeners; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        server.sin_port = htons(static_cast<uint16_t>(kFirstPort + i));
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 ||
            listen(fd, 65535) != 0) {
          (void)!write(readyOut, "x", 1);
          return 1;
        }
      }
      (void)!write(readyOut, "k", 1);
      for (;;) pause();
    });
    if (!net_.ok() || !Await(readyIn, 1, 10000)) {
      close(readyIn);
      close(readyOut);
      return Fail(error_.empty() ? "the server did not listen: " + net_.error() : error_);
    }

    // The holders: each connects its share, spread over the listeners,
    // says whether it holds them all, and waits to be killed.
    size_t first = 0;
    for (int h = 0; h < holders; ++h) {
      const size_t share = count / static_cast<size_t>(holders) +
                           (static_cast<size_t>(h) < count % static_cast<size_t>(holders) ? 1 : 0);
      net_.Fork(kClient, [server, readyOut, first, share, benchmark]() mutable {
        if (!EndWithBenchmark(benchmark)) return 1;
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_cur < share + 64) {
          limit.rlim_cur = share + 64;
          if (limit.rlim_max < limit.rlim_cur) limit.rlim_max = limit.rlim_cur;
          setrlimit(RLIMIT_NOFILE, &limit);
        }
        for (size_t i = first; i < first + share; ++i) {
          server.sin_port = htons(static_cast<uint16_t>(kFirstPort + i % kListeners));
          const int fd = socket(AF_INET, SOCK_STREAM, 0);
          if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
            (void)!write(readyOut, "x", 1);
            return 1;
          }
        }
        (void)!write(readyOut, "k", 1);
        for (;;) pause();
      });
      first += share;
    }
    if (!net_.ok()) {
      close(readyIn);
      close(readyOut);
      return Fail("holders: " + net_.error());
    }
    const bool held = Await(readyIn, holders, 120000);
    close(readyIn);
    close(readyOut);
    return held || Fail(error_.empty() ? "a holder could not connect its share" : error_);
  }

  // Reads expected "k" bytes from the children within timeoutMs.
  bool Await(int fd, int expected, int timeoutMs) {
    for (int got = 0; got < expected;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) {
        error_ = "the children did not answer within " + std::to_string(timeoutMs) + " ms";
        return false;
      }
      char c = 0;
      if (read(fd, &c, 1) != 1) continue;
      if (c != 'k') return false;
      ++got;
    }
    return true;
  }

  bool Fail(const std::string& why) {
    if (error_.empty()) error_ = why;
    return false;
  }

  size_t count_ = 0;
  test::Netns net_;
  std::string serverAddress_;
  std::string error_;
};

}  // namespace kv::bench
