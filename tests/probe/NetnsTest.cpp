// The namespace fixture other tests build on: hosts reach each other through
// a chain, a host's hosts file is seen only inside it, and nothing is left
// behind.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/EchoService.h"
#include "support/EchoWays.h"
#include "support/Netns.h"
#include "support/RoutePath.h"
#include "support/TcpService.h"

namespace kv::test {
namespace {

bool NamespaceExists(const std::string& name) {
  return std::filesystem::exists("/run/netns/" + name);
}

std::string ReverseName(const char* dotted) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, dotted, &address.sin_addr);
  char host[NI_MAXHOST] = {};
  if (getnameinfo(reinterpret_cast<sockaddr*>(&address), sizeof address, host, sizeof host, nullptr,
                  0, NI_NAMEREQD) != 0) {
    return {};
  }
  return host;
}

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// A socket closed when the test leaves its scope.
struct Socket {
  explicit Socket(int descriptor) : fd(descriptor) {}
  ~Socket() {
    if (fd >= 0) close(fd);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd;
};

// A non-blocking TCP connection from the calling thread's host, made within
// timeoutMs; -1 when it was not.
int ConnectTcp(const std::string& address, int port, int timeoutMs) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = AddressOf(address);
  if (fd < 0 ||
      (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
    if (fd >= 0) close(fd);
    return -1;
  }
  pollfd wait{fd, POLLOUT, 0};
  int error = 0;
  socklen_t length = sizeof error;
  if (poll(&wait, 1, timeoutMs) != 1 ||
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

uint8_t PatternByte(size_t i, int side) { return static_cast<uint8_t>((i * 7 + side) % 251); }

// Sends size bytes each way between the connected sockets a and b at once
// (segments far larger than a frame, for the sending host to cut); false
// unless all of them arrive, in order and intact, within timeoutMs.
bool ExchangeBytes(int a, int b, size_t size, int timeoutMs) {
  struct Way {
    int from;
    int to;
    int side;
    size_t sent = 0;
    size_t received = 0;
  };
  Way ways[] = {{a, b, 0}, {b, a, 1}};
  std::vector<uint8_t> payload[2];
  for (const Way& way : ways) {
    for (size_t i = 0; i < size; ++i) payload[way.side].push_back(PatternByte(i, way.side));
  }
  for (const int fd : {a, b}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (ways[0].received < size || ways[1].received < size) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    for (Way& way : ways) {
      if (way.sent < size) {
        const ssize_t n =
            send(way.from, payload[way.side].data() + way.sent, size - way.sent, MSG_NOSIGNAL);
        if (n > 0) way.sent += static_cast<size_t>(n);
      }
      uint8_t buffer[65536];
      const ssize_t n = recv(way.to, buffer, sizeof buffer, 0);
      if (n == 0) return false;
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != PatternByte(way.received++, way.side)) return false;
      }
    }
    pollfd wait[] = {{a, POLLIN | POLLOUT, 0}, {b, POLLIN | POLLOUT, 0}};
    poll(wait, 2, 100);
  }
  return true;
}

class NetnsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!Netns::Available(&why)) GTEST_SKIP() << why;
  }
};

TEST_F(NetnsTest, ChainRoutesEndToEndAndTeardownRemovesEverything) {
  std::string client;
  std::string server;
  {
    Netns net;
    const auto links = net.Chain({"client", "router", "server"});
    ASSERT_TRUE(net.ok()) << net.error();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].addressA, "10.213.1.1");
    EXPECT_EQ(links[1].addressB, "10.213.2.2");
    client = net.Name("client");
    server = net.Name("server");
    EXPECT_TRUE(NamespaceExists(client));

    std::string output;
    EXPECT_EQ(net.Exec("client", {"ping", "-c", "1", "-W", "2", links[1].addressB}, &output), 0)
        << output;
    // Only the namespace's own sysctl changes.
    ASSERT_TRUE(net.Sysctl("server", "net.ipv4.icmp_echo_ignore_all", "1"));
    EXPECT_EQ(ReadLine("/proc/sys/net/ipv4/icmp_echo_ignore_all"), "0");
    EXPECT_NE(net.Exec("client", {"ping", "-c", "1", "-W", "1", links[1].addressB}, &output), 0);

    const pid_t sleeper = net.Spawn("server", {"sleep", "60"});
    ASSERT_GT(sleeper, 0);
  }
  EXPECT_FALSE(NamespaceExists(client));
  EXPECT_FALSE(NamespaceExists(server));
}

TEST_F(NetnsTest, HostsFileAndSocketsFollowTheThreadOnlyWhileInside) {
  Netns net;
  const auto links = net.Chain({"a", "b"});
  ASSERT_TRUE(net.ok()) << net.error();
  ASSERT_TRUE(net.SetHosts("a", "127.0.0.1 localhost\n10.213.1.2 bee.test bee\n"));
  const std::string cwd = std::filesystem::current_path();

  std::string inside;
  std::string devices;
  ASSERT_TRUE(net.RunIn("a", [&] {
    inside = ReverseName("10.213.1.2");
    std::ifstream in("/proc/thread-self/net/dev");
    devices.assign(std::istreambuf_iterator<char>(in), {});
  })) << net.error();
  EXPECT_EQ(inside, "bee.test");
  EXPECT_NE(devices.find(links[0].deviceA), std::string::npos) << devices;

  std::string output;
  EXPECT_EQ(net.Exec("a", {"getent", "hosts", "bee"}, &output), 0) << output;
  EXPECT_NE(output.find("10.213.1.2"), std::string::npos) << output;

  // Back outside: the machine's own hosts file, network and directory again.
  EXPECT_EQ(ReverseName("127.0.0.1"), "localhost");
  EXPECT_EQ(std::filesystem::current_path(), cwd);
  std::ifstream in("/proc/thread-self/net/dev");
  const std::string rootDevices(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(rootDevices.find(links[0].deviceA + ":"), std::string::npos);
}

TEST_F(NetnsTest, DelayedLinksHoldEveryFrameEachWay) {
  Netns net;
  const RoutePath path = BuildRoutePath(net, 1, /*delayMs=*/20);
  ASSERT_TRUE(UseEchoWay(net, "client", EchoWay::Datagram));
  ASSERT_TRUE(net.ok()) << net.error();
  platform::EchoOutcome router;
  platform::EchoOutcome target;
  ASSERT_TRUE(net.RunIn("client", [&] {
    auto echo = MakeBuiltEchoService();
    router = platform::SendAndWait(*echo, {AddressOf(path.targetAddress), 1, 2000, "x"});
    target = platform::SendAndWait(*echo, {AddressOf(path.targetAddress), 64, 2000, "x"});
  }));
  // Two links to the target, one to the router, each crossed twice.
  EXPECT_EQ(router.reply.status, platform::kEchoTtlExpiredTransit);
  EXPECT_GE(router.reply.roundTripMs, 40u);
  EXPECT_EQ(target.reply.status, platform::kEchoSuccess);
  EXPECT_GE(target.reply.roundTripMs, 80u);
  EXPECT_LT(target.reply.roundTripMs, 2000u);
}

// The frames of a TCP connection cross the relay as the hosts' stacks made
// them: with their checksums left to the device and as segments larger than
// a frame.
TEST_F(NetnsTest, TcpCrossesADelayedLinkAfterItsDelay) {
  constexpr int kDelayMs = 50;
  constexpr int kPort = 7100;
  Netns net;
  const auto links = net.Chain({"client", "server"}, kDelayMs);
  ASSERT_TRUE(net.ok()) << net.error();
  int listening = -1;
  ASSERT_TRUE(net.RunIn("server", [&] { listening = ListenTcp(INADDR_ANY, kPort); }));
  const Socket listener(listening);
  ASSERT_GE(listener.fd, 0) << strerror(errno);

  int connected = -1;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(net.RunIn("client", [&] { connected = ConnectTcp(links[0].addressB, kPort, 5000); }));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  const Socket client(connected);
  ASSERT_GE(client.fd, 0) << "no TCP connection across the delayed link";
  // The handshake's first two segments each wait out the delay.
  EXPECT_GE(took.count(), 2 * kDelayMs);
  const Socket server(accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_GE(server.fd, 0) << strerror(errno);

  EXPECT_TRUE(ExchangeBytes(client.fd, server.fd, 1 << 20, 20000));
}

TEST_F(NetnsTest, FailuresAreReportedNotHidden) {
  Netns net;
  EXPECT_TRUE(net.AddHost("Bad Label").empty());
  EXPECT_FALSE(net.ok());
  Netns other;
  EXPECT_EQ(other.Exec("nobody", {"true"}), -1);
  EXPECT_NE(other.error().find("nobody"), std::string::npos);
}

}  // namespace
}  // namespace kv::test
