// The kernel-events helper against the real kernel: clients in test hosts
// connect for a few milliseconds, and every connection must be reported
// with the process that made it, even once that process is gone.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "platform/CaptureTestSupport.h"
#include "platform/EventsHelperRun.h"
#include "platform/ProcessIdentity.h"
#include "support/Netns.h"
#include "support/SignalWait.h"
#include "support/TcpService.h"
#include "support/TempDir.h"

namespace kv::test {
namespace {

using core::KernelEvent;
using Kind = KernelEvent::Kind;
using Events = EventsHelperRun::Events;
using namespace std::chrono_literals;

constexpr int kPort = 7411;
constexpr int kClosedPort = 7412;
constexpr uid_t kNobody = 65534;

std::string TestClient() { return std::string(KV_BINARY_DIR) + "/kv-test-client"; }

core::EventEndpoint Ipv4(const char* address, uint16_t port) {
  core::EventEndpoint endpoint;
  inet_pton(AF_INET, address, endpoint.bytes.data());
  endpoint.port = port;
  return endpoint;
}

const KernelEvent* Find(const Events& events, const std::function<bool(const KernelEvent&)>& is) {
  for (const auto& event : events) {
    if (is(event)) return &event;
  }
  return nullptr;
}

int Count(const Events& events, Kind kind, uint64_t cookie) {
  int count = 0;
  for (const auto& event : events) count += event.kind == kind && event.cookie == cookie;
  return count;
}

class KernelEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!Netns::Available(&why)) GTEST_SKIP() << why;
    if (!helper_.Start(EventsHelper())) {
      GTEST_SKIP() << "the kernel programs cannot be had here: " << helper_.Errors();
    }
    net_.Chain({"client", "server"});
    ASSERT_TRUE(net_.ok()) << net_.error();
    ASSERT_GT(StartClosingService(net_, "server", kPort), 0) << net_.error();
    struct stat space {};
    ASSERT_EQ(stat(("/run/netns/" + net_.Name("client")).c_str(), &space), 0);
    clientSpace_ = static_cast<uint32_t>(space.st_ino);
    struct stat image {};
    ASSERT_EQ(stat(TestClient().c_str(), &image), 0);
    clientImage_ = {static_cast<uint64_t>(image.st_dev), static_cast<uint64_t>(image.st_ino)};
  }

  // The connect of the client host to port, the nth of them.
  std::function<bool(const KernelEvent&)> ConnectTo(int port) const {
    return [this, port](const KernelEvent& e) {
      return e.kind == Kind::Connect && e.netns == clientSpace_ && e.remote.port == port;
    };
  }

  const KernelEvent* WaitForConnectOf(pid_t pid) {
    const auto is = [pid](const KernelEvent& e) {
      return e.kind == Kind::Connect && e.pid == static_cast<uint32_t>(pid);
    };
    helper_.ReadUntil([&](const Events& events) { return Find(events, is) != nullptr; });
    return Find(helper_.Received(), is);
  }

  bool WaitForEnd(uint64_t cookie, Kind kind = Kind::Ended) {
    return helper_.ReadUntil([&](const Events& events) { return Count(events, kind, cookie) > 0; });
  }

  // A client that holds its connection for lifeMs after the kernel made it,
  // then is killed. Its start time, read while it ran, goes to *start.
  pid_t ShortClient(std::chrono::milliseconds life, uint64_t* start) {
    const pid_t pid =
        net_.Spawn("client", {TestClient(), "10.213.1.2", std::to_string(kPort), "hold"});
    EXPECT_NE(WaitForConnectOf(pid), nullptr) << "no connect of the client " << pid;
    std::this_thread::sleep_for(life);
    const auto rows = platform::ReadProcessIdentities({static_cast<uint32_t>(pid)});
    *start = rows.empty() ? 0 : rows[0].StartTime.value_or(0);
    net_.Stop(pid);
    return pid;
  }

  void ExpectTheClient(const KernelEvent& connect) {
    EXPECT_EQ(connect.command, "kv-test-client");
    EXPECT_EQ(connect.uid, getuid());
    EXPECT_EQ(connect.netns, clientSpace_);
    EXPECT_EQ(connect.remote, Ipv4("10.213.1.2", kPort));
    EXPECT_EQ(connect.local.bytes, Ipv4("10.213.1.1", 0).bytes);
    EXPECT_EQ(connect.image, clientImage_);
    ASSERT_TRUE(connect.imagePath.has_value());
    EXPECT_EQ(std::filesystem::canonical(*connect.imagePath),
              std::filesystem::canonical(TestClient()));
  }

  EventsHelperRun helper_;
  Netns net_;
  uint32_t clientSpace_ = 0;
  core::FileIdentity clientImage_;
};

TEST_F(KernelEventsTest, ShortConnectionsAreEachReportedWithTheirProcess) {
  std::vector<std::pair<pid_t, uint64_t>> clients;
  for (int i = 0; i < 2; ++i) {
    if (i > 0) std::this_thread::sleep_for(1300ms);
    uint64_t start = 0;
    const pid_t pid = ShortClient(50ms, &start);
    clients.emplace_back(pid, start);
  }
  std::set<uint64_t> cookies;
  for (const auto& [pid, start] : clients) {
    SCOPED_TRACE("client " + std::to_string(pid));
    const KernelEvent* connect = WaitForConnectOf(pid);
    ASSERT_NE(connect, nullptr);
    const KernelEvent seen = *connect;
    ASSERT_TRUE(WaitForEnd(seen.cookie)) << "no end of the connection";
    EXPECT_EQ(seen.start, start);
    ExpectTheClient(seen);
    const Events& events = helper_.Received();
    EXPECT_EQ(Count(events, Kind::Established, seen.cookie), 1);
    EXPECT_EQ(Count(events, Kind::Ended, seen.cookie), 1);
    EXPECT_EQ(Count(events, Kind::Refused, seen.cookie), 0);
    const KernelEvent* established = Find(events, [&](const KernelEvent& e) {
      return e.kind == Kind::Established && e.cookie == seen.cookie;
    });
    EXPECT_NE(established->local.port, 0);
    EXPECT_LE(seen.bootNs, established->bootNs);
    cookies.insert(seen.cookie);
  }
  EXPECT_EQ(cookies.size(), 2u);
}

TEST_F(KernelEventsTest, AnAttemptNobodyAnswersIsRefused) {
  std::string output;
  // Bounded: a connection that did go through would otherwise be held.
  EXPECT_NE(net_.Exec("client",
                      {"/usr/bin/timeout", "10", TestClient(), "10.213.1.2",
                       std::to_string(kClosedPort), "hold"},
                      &output),
            0)
      << output;
  const auto connect = ConnectTo(kClosedPort);
  ASSERT_TRUE(helper_.ReadUntil([&](const Events& events) {
    const KernelEvent* seen = Find(events, connect);
    return seen != nullptr && Count(events, Kind::Refused, seen->cookie) > 0;
  }));
  const Events& events = helper_.Received();
  const uint64_t cookie = Find(events, connect)->cookie;
  EXPECT_EQ(Count(events, Kind::Refused, cookie), 1);
  EXPECT_EQ(Count(events, Kind::Established, cookie), 0);
  EXPECT_EQ(Count(events, Kind::Ended, cookie), 0);
  // The port the attempt was made from, which the kernel had taken back by
  // the time it was refused.
  for (const auto& event : events) {
    if (event.kind == Kind::Refused && event.cookie == cookie) {
      EXPECT_NE(event.local.port, 0);
    }
  }
}

// The child runs its parent's image without an exec of its own, and both are
// gone before anyone could look at /proc: the name comes from the kernel's
// exec record of the parent, handed down at the fork.
TEST_F(KernelEventsTest, AForkedChildGoneAtOnceKeepsItsImage) {
  std::string output;
  ASSERT_EQ(
      net_.Exec("client", {TestClient(), "10.213.1.2", std::to_string(kPort), "fork"}, &output), 0)
      << output;
  pid_t child = 0;
  ASSERT_EQ(sscanf(output.c_str(), "child %d", &child), 1) << output;
  const KernelEvent* connect = WaitForConnectOf(child);
  ASSERT_NE(connect, nullptr);
  const KernelEvent seen = *connect;
  ExpectTheClient(seen);
  EXPECT_TRUE(WaitForEnd(seen.cookie));
}

// The kernel keeps exec records for a fixed number of processes. An intruder
// who starts more short-lived processes than that must not crowd out the
// record of a tool that is still running, or its child that connects and
// ends at once would be known by nothing but the name it chose for itself.
TEST_F(KernelEventsTest, ACrowdOfShortLivedProcessesLeavesALivingProcessItsImage) {
  const pid_t waiting =
      net_.Spawn("client", {TestClient(), "10.213.1.2", std::to_string(kPort), "fork-on-signal"});
  ASSERT_GT(waiting, 0) << net_.error();
  ASSERT_TRUE(WaitUntilCatches(waiting, SIGUSR1)) << "the client is not waiting for its signal";
  std::string output;
  ASSERT_EQ(
      net_.Exec("client", {TestClient(), "10.213.1.2", std::to_string(kPort), "forks", "20000"},
                &output),
      0)
      << output;
  ASSERT_EQ(kill(waiting, SIGUSR1), 0);
  const auto connect = ConnectTo(kPort);
  ASSERT_TRUE(
      helper_.ReadUntil([&](const Events& events) { return Find(events, connect) != nullptr; }));
  const KernelEvent seen = *Find(helper_.Received(), connect);
  EXPECT_NE(seen.pid, static_cast<uint32_t>(waiting)) << "not the forked child's connection";
  ExpectTheClient(seen);
  net_.Stop(waiting);
}

TEST_F(KernelEventsTest, TwentyShortConnectionsAreEachReportedOnce) {
  std::set<uint32_t> pids;
  for (int i = 0; i < 20; ++i) {
    uint64_t start = 0;
    pids.insert(static_cast<uint32_t>(ShortClient(100ms, &start)));
  }
  const auto connect = ConnectTo(kPort);
  const auto allEnded = [&](const Events& events) {
    int ended = 0;
    for (const auto& e : events) {
      if (connect(e)) ended += Count(events, Kind::Ended, e.cookie) > 0;
    }
    return ended >= 20;
  };
  EXPECT_TRUE(helper_.ReadUntil(allEnded));
  std::set<uint64_t> cookies;
  std::set<uint32_t> seenPids;
  for (const auto& e : helper_.Received()) {
    if (!connect(e)) continue;
    cookies.insert(e.cookie);
    seenPids.insert(e.pid);
    EXPECT_EQ(Count(helper_.Received(), Kind::Connect, e.cookie), 1);
    EXPECT_EQ(Count(helper_.Received(), Kind::Established, e.cookie), 1);
    EXPECT_EQ(Count(helper_.Received(), Kind::Ended, e.cookie), 1);
  }
  EXPECT_EQ(cookies.size(), 20u);
  EXPECT_EQ(seenPids, pids);
}

// count refused attempts to address:port as fast as they go, in batches of
// non-blocking connects; false when a socket could not be made.
bool RefusedAttempts(const char* address, int port, int count) {
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address, &remote.sin_addr);
  constexpr int kBatch = 250;
  for (int made = 0; made < count; made += kBatch) {
    std::vector<pollfd> batch;
    for (int i = 0; i < kBatch && made + i < count; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) return false;
      connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
      batch.push_back({fd, POLLOUT, 0});
    }
    // Every one refused (or given up after a second) before they are closed:
    // a socket closed while it waits ends as refused too, but later.
    poll(batch.data(), batch.size(), 1000);
    for (const pollfd& p : batch) close(p.fd);
  }
  return true;
}

TEST_F(KernelEventsTest, AFloodOfAttemptsIsEachReportedOrTheLossIsSaid) {
  constexpr int kAttempts = 5000;
  bool made = false;
  ASSERT_TRUE(
      net_.RunIn("client", [&] { made = RefusedAttempts("10.213.1.2", kClosedPort, kAttempts); }));
  ASSERT_TRUE(made);
  const auto connect = ConnectTo(kClosedPort);
  uint64_t lost = 0;
  int reported = 0;
  const auto counted = [&](const Events& events) {
    std::set<uint64_t> refused;
    reported = 0;
    lost = 0;
    for (const auto& e : events) {
      if (e.kind == Kind::Lost) lost = e.lostTotal;
      if (e.kind == Kind::Refused) refused.insert(e.cookie);
    }
    for (const auto& e : events) {
      // An attempt is whole once both its connect and its refusal came.
      if (connect(e) && refused.contains(e.cookie)) ++reported;
    }
    // Each attempt not whole lost one of its two events at least.
    return static_cast<uint64_t>(kAttempts - reported) <= lost;
  };
  EXPECT_TRUE(helper_.ReadUntil(counted, 20))
      << reported << " of " << kAttempts << " attempts reported, " << lost << " events lost";
  if (lost > 0) std::cerr << "note: the kernel had no room for " << lost << " events\n";
}

// Connects to a listener of the calling thread's namespace at address and
// accepts; false when the family is not there (no IPv6).
bool ConnectOverLoopback(int family, const char* listenAt, const char* connectTo) {
  const int listener = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int client = socket(AF_INET6 == family || std::strchr(connectTo, ':') ? AF_INET6 : AF_INET,
                            SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage where{};
  socklen_t size = 0;
  bool ok = listener >= 0 && client >= 0;
  if (family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&where);
    in->sin_family = AF_INET;
    ok = ok && inet_pton(AF_INET, listenAt, &in->sin_addr) == 1;
    size = sizeof *in;
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&where);
    in6->sin6_family = AF_INET6;
    ok = ok && inet_pton(AF_INET6, listenAt, &in6->sin6_addr) == 1;
    size = sizeof *in6;
  }
  ok = ok && bind(listener, reinterpret_cast<sockaddr*>(&where), size) == 0 &&
       listen(listener, 4) == 0 &&
       getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size) == 0;
  if (ok && std::strchr(connectTo, ':') && family == AF_INET) {
    // The IPv4 listener reached from an IPv6 socket through a mapped address.
    sockaddr_in6 mapped{};
    mapped.sin6_family = AF_INET6;
    mapped.sin6_port = reinterpret_cast<sockaddr_in*>(&where)->sin_port;
    ok = inet_pton(AF_INET6, connectTo, &mapped.sin6_addr) == 1 &&
         connect(client, reinterpret_cast<sockaddr*>(&mapped), sizeof mapped) == 0;
  } else if (ok) {
    ok = connect(client, reinterpret_cast<sockaddr*>(&where), size) == 0;
  }
  const int accepted = ok ? accept(listener, nullptr, nullptr) : -1;
  for (const int fd : {accepted, client, listener}) {
    if (fd >= 0) close(fd);
  }
  return accepted >= 0;
}

TEST_F(KernelEventsTest, LoopbackConnectionsAreNotReported) {
  bool ipv4 = false;
  bool ipv6 = false;
  bool mapped = false;
  ASSERT_TRUE(net_.RunIn("client", [&] {
    ipv4 = ConnectOverLoopback(AF_INET, "127.0.0.1", "127.0.0.1");
    ipv6 = ConnectOverLoopback(AF_INET6, "::1", "::1");
    mapped = ConnectOverLoopback(AF_INET, "127.0.0.1", "::ffff:127.0.0.1");
  }));
  EXPECT_TRUE(ipv4);
  if (!ipv6) std::cerr << "note: no IPv6 loopback in the test host; only IPv4 was tried\n";
  // A connection to the other host after them: once it is seen, anything
  // reported of the loopback ones would have been seen before it.
  std::string output;
  ASSERT_EQ(
      net_.Exec("client", {TestClient(), "10.213.1.2", std::to_string(kPort), "fork"}, &output), 0)
      << output;
  const auto marker = ConnectTo(kPort);
  ASSERT_TRUE(
      helper_.ReadUntil([&](const Events& events) { return Find(events, marker) != nullptr; }));
  for (const auto& e : helper_.Received()) {
    if ((e.kind == Kind::Connect || e.kind == Kind::Accepted) && e.netns == clientSpace_) {
      EXPECT_EQ(e.remote, Ipv4("10.213.1.2", kPort)) << core::FormatKernelEvent(e);
    }
  }
  if (ipv6) {
    EXPECT_TRUE(mapped) << "no IPv4-mapped loopback connection was made";
  }
}

// The helper of the package carries cap_bpf and cap_perfmon; a copy without
// them, run by an ordinary user, must say why it cannot work, in one line.
TEST(KernelEventsRightsTest, WithoutItsRightsTheHelperSaysWhy) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "needs root to run the helper as an ordinary user";
  TempDir dir("kv events helper");
  chmod(dir.path().c_str(), 0755);
  const std::string copy = dir.File("vantrel-events");
  std::filesystem::copy_file(EventsHelper(), copy);
  const ProgramRun run = RunProgram({copy}, true);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_NE(run.err.find("cannot"), std::string::npos) << run.err;
}

// With its rights, an ordinary user's helper sees another user's connection
// (root's here), and keeps none of the rights once its programs run. It may
// not read that process's /proc entry: the image path is the exec record's.
// The helper's capabilities and no_new_privs, once it runs: none left.
void ExpectNoRightsLeft(pid_t helper) {
  std::ifstream status("/proc/" + std::to_string(helper) + "/status");
  std::set<std::string> rights;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Cap", 0) == 0 || line.rfind("NoNewPrivs", 0) == 0) rights.insert(line);
  }
  for (const char* none :
       {"CapInh:\t0000000000000000", "CapPrm:\t0000000000000000", "CapEff:\t0000000000000000",
        "CapAmb:\t0000000000000000", "NoNewPrivs:\t1"}) {
    EXPECT_EQ(rights.count(none), 1u) << none;
  }
}

TEST_F(KernelEventsTest, RunByRootItKeepsNoCapabilityEither) { ExpectNoRightsLeft(helper_.Pid()); }

class KernelEventsAsUserTest : public KernelEventsTest {
 protected:
  void SetUp() override {
    KernelEventsTest::SetUp();
    if (IsSkipped()) return;
    if (!CanRunAsNobody()) GTEST_SKIP() << "needs root to run the helper as an ordinary user";
    chmod(dir_.path().c_str(), 0755);
    copy_ = dir_.File("vantrel-events");
    std::filesystem::copy_file(EventsHelper(), copy_);
    const std::string setcap =
        "PATH=/usr/sbin:/sbin:$PATH setcap cap_bpf,cap_perfmon+ep '" + copy_ + "'";
    if (system(setcap.c_str()) != 0) GTEST_SKIP() << "setcap cannot give a file capability here";
  }

  // Starts the copy with its rights as nobody; skips where the kernel
  // refuses it to an ordinary user.
  void StartAsNobody(EventsHelperRun* user) {
    if (!user->Start(copy_, kNobody, kNobody)) {
      GTEST_SKIP() << "the kernel refuses the helper to an ordinary user with cap_bpf and "
                      "cap_perfmon: "
                   << user->Errors();
    }
  }

  // The connect of a root client that forks and connects from the child.
  KernelEvent RootClientSeenBy(EventsHelperRun& user) {
    std::string output;
    EXPECT_EQ(
        net_.Exec("client", {TestClient(), "10.213.1.2", std::to_string(kPort), "fork"}, &output),
        0)
        << output;
    const auto connect = ConnectTo(kPort);
    EXPECT_TRUE(
        user.ReadUntil([&](const Events& events) { return Find(events, connect) != nullptr; }));
    const KernelEvent* seen = Find(user.Received(), connect);
    return seen != nullptr ? *seen : KernelEvent{};
  }

  TempDir dir_{"kv events helper"};
  std::string copy_;
};

TEST_F(KernelEventsAsUserTest, WithItsRightsAnOrdinaryUserSeesOtherUsersConnections) {
  EventsHelperRun user;
  StartAsNobody(&user);
  if (IsSkipped()) return;
  ExpectNoRightsLeft(user.Pid());
  const KernelEvent seen = RootClientSeenBy(user);
  EXPECT_EQ(seen.uid, 0u);
  ExpectTheClient(seen);
  // Another user's process may not be looked at: the path is the name it
  // was started by.
  EXPECT_FALSE(seen.imageVerified);
  EXPECT_EQ(user.Stop(), 0) << user.Errors();
}

TEST_F(KernelEventsAsUserTest, AProcThatHidesOtherUsersHidesTheirProcessesHereToo) {
  // The helper starts where /proc hides other users' processes (hidepid=2);
  // the rest of the machine keeps its own /proc.
  EventsHelperRun user;
  std::string why;
  std::thread([&] {
    if (unshare(CLONE_FS | CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=2") != 0) {
      why = std::string("cannot mount a /proc of its own: ") + std::strerror(errno);
      return;
    }
    StartAsNobody(&user);
  }).join();
  if (!why.empty()) GTEST_SKIP() << why;
  if (IsSkipped()) return;
  const KernelEvent seen = RootClientSeenBy(user);
  EXPECT_EQ(seen.uid, 0u);
  EXPECT_EQ(seen.pid, 0u);
  EXPECT_EQ(seen.command, "");
  EXPECT_FALSE(seen.imagePath.has_value());
  EXPECT_EQ(seen.image, core::FileIdentity{});
  EXPECT_EQ(user.Stop(), 0) << user.Errors();
}

}  // namespace
}  // namespace kv::test
