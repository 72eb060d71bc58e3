#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "platform/CaptureFormat.h"
#include "platform/CaptureTestSupport.h"
#include "platform/linux/ConnectionTableLinux.h"
#include "support/StatusAssertions.h"
#include "support/TempDir.h"

namespace kv::platform {
namespace {

std::string Describe(const KernelSocket& s) {
  return std::string(s.row.transport == Transport::Tcp ? "TCP " : "UDP ") +
         FormatEndpoint(s.row.local) + " " + FormatEndpoint(s.row.remote) + " " +
         std::string(TcpStateWord(s.row.state)) + " inode " + std::to_string(s.inode);
}

TEST(ProcNetTable, LinesGiveEndpointsStateAndInode) {
  if constexpr (std::endian::native != std::endian::little) {
    GTEST_SKIP() << "the fixture lines are those of a little-endian kernel";
  }
  const struct {
    const char* line;
    Transport transport;
    bool ipv6;
    const char* expected;  // nullptr: the line is no socket
  } cases[] = {
      {"   0: 0100007F:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        "
       "0 35241 1 0000000000000000 100 0 0 10 0",
       Transport::Tcp, false, "TCP 127.0.0.1:22 0.0.0.0:0 LISTENING inode 35241"},
      {"   3: 0200000A:C030 057100CB:01BB 01 00000000:00000000 02:000AFC7D 00000000  1000        "
       "0 4312 2 0000000000000000 20 4 30 10 -1",
       Transport::Tcp, false, "TCP 10.0.0.2:49200 203.0.113.5:443 ESTABLISHED inode 4312"},
      {"   7: 0100007F:14EA 0100007F:C1F6 06 00000000:00000000 03:00001770 00000000     0        "
       "0 0 3 0000000000000000",
       Transport::Tcp, false, "TCP 127.0.0.1:5354 127.0.0.1:49654 TIME_WAIT inode 0"},
      {"   1: 00000000000000000000000001000000:1F90 00000000000000000000000001000000:D431 01 "
       "00000000:00000000 00:00000000 00000000     0        0 99 1 0000000000000000 20 4 0 10 -1",
       Transport::Tcp, true, "TCP [::1]:8080 [::1]:54321 ESTABLISHED inode 99"},
      {"   1: 0000000000000000FFFF00000100007F:1F90 00000000000000000000000000000000:0000 0A "
       "00000000:00000000 00:00000000 00000000     0        0 98 1 0000000000000000 100 0 0 10 0",
       Transport::Tcp, true, "TCP 127.0.0.1:8080 [::]:0 LISTENING inode 98"},
      {"  163: 00000000:0035 00000000:0000 07 00000000:00000000 00:00000000 00000000   101        "
       "0 2222 2 0000000000000000 0",
       Transport::Udp, false, "UDP 0.0.0.0:53 0.0.0.0:0 CLOSED inode 2222"},
      {"  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
       "inode",
       Transport::Tcp, false, nullptr},
      {"   0: 0100007F:0016 00000000:0000 0A 00000000:00000000", Transport::Tcp, false, nullptr},
      {"   0: 0100007G:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 1",
       Transport::Tcp, false, nullptr},
      // An IPv4-sized address in an IPv6 table.
      {"   0: 0100007F:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 1",
       Transport::Tcp, true, nullptr},
      // TCP state 13, a bound socket that is no connection.
      {"   0: 0100007F:0016 00000000:0000 0D 00000000:00000000 00:00000000 00000000 0 0 1",
       Transport::Tcp, false, nullptr},
      {"", Transport::Tcp, false, nullptr},
  };
  for (const auto& c : cases) {
    KernelSocket socket;
    const bool parsed = ParseProcNetLine(c.line, c.transport, c.ipv6, &socket);
    ASSERT_EQ(parsed, c.expected != nullptr) << c.line;
    if (parsed) {
      EXPECT_EQ(Describe(socket), c.expected);
    }
  }
}

TEST(SocketOwners, OnePassOverDescriptorLinksFindsEachOwner) {
  test::TempDir proc("kv fake proc");
  namespace fs = std::filesystem;
  const auto link = [&](const std::string& pidDir, const std::string& fd, const std::string& to) {
    fs::create_directories(proc.path() + "/" + pidDir + "/fd");
    fs::create_symlink(to, proc.path() + "/" + pidDir + "/fd/" + fd);
  };
  link("100", "3", "socket:[5001]");
  link("100", "4", "pipe:[5002]");
  link("101", "0", "/dev/null");
  link("101", "7", "socket:[5002]");
  link("102", "1", "socket:[5003");  // cut short: no socket
  link("103", "1", "socket:[x5003]");
  link("self", "9", "socket:[5004]");                    // not a process directory
  link("106", "3", "socket:[5001]");                     // inherited from 100: both hold it
  link("106", "5", "socket:[5001]");                     // twice in one process: one holder
  fs::create_directories(proc.path() + "/104");          // no fd directory (ended, or not ours)
  fs::create_directories(proc.path() + "/105/fd/oops");  // a directory where a link belongs

  std::vector<KernelSocket> sockets(5);
  sockets[0].inode = 5001;
  sockets[1].inode = 5002;
  sockets[2].inode = 5003;
  sockets[3].inode = 5004;
  sockets[4].inode = 0;  // TIME_WAIT: no inode, no owner
  OwnerScan scan;
  ASSERT_TRUE(test::Succeeded(FindSocketOwners(&sockets, &scan, proc.path())));
  EXPECT_TRUE(scan.complete) << "a process that ended hides nothing";
  std::vector<std::vector<uint32_t>> owners;
  for (const auto& s : sockets) {
    owners.push_back(s.owners);
    std::sort(owners.back().begin(), owners.back().end());
  }
  EXPECT_EQ(owners, (std::vector<std::vector<uint32_t>>{{100, 106}, {101}, {}, {}, {}}));

  // Without /proc no owner is known: that is a failed capture, never one in
  // which nobody holds anything.
  EXPECT_FALSE(FindSocketOwners(&sockets, &scan, proc.path() + "/missing"));
}

// The sockets of this process as one source lists them, keyed by inode.
std::map<uint64_t, std::string> OwnSockets(const std::vector<KernelSocket>& all,
                                           const std::set<uint64_t>& inodes) {
  std::map<uint64_t, std::string> own;
  for (const auto& s : all) {
    if (inodes.count(s.inode)) own[s.inode] = Describe(s);
  }
  return own;
}

std::set<uint64_t> OwnSocketInodes() {
  std::set<uint64_t> inodes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
    if (target.starts_with("socket:[")) inodes.insert(std::stoull(target.substr(8)));
  }
  return inodes;
}

TEST(ConnectionTable, NetlinkAndProcNetTablesAgree) {
  test::Listener v4(false);
  test::Listener v6(true);
  ASSERT_TRUE(v4.ok());
  std::vector<int> fds;
  for (const test::Listener* l : {&v4, &v6}) {
    if (!l->ok()) continue;  // no IPv6 on this machine
    const int client = socket(l->ipv6() ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    getsockname(l->fd(), reinterpret_cast<sockaddr*>(&address), &length);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), length), 0);
    fds.push_back(client);
    fds.push_back(l->Accept(nullptr));
    const int udp = socket(l->ipv6() ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(udp, reinterpret_cast<sockaddr*>(&address), length), 0);
    fds.push_back(udp);
  }
  const std::set<uint64_t> inodes = OwnSocketInodes();

  const struct {
    int family;
    int protocol;
    const char* path;
    Transport transport;
    bool ipv6;
  } sources[] = {
      {AF_INET, IPPROTO_TCP, "/proc/net/tcp", Transport::Tcp, false},
      {AF_INET6, IPPROTO_TCP, "/proc/net/tcp6", Transport::Tcp, true},
      {AF_INET, IPPROTO_UDP, "/proc/net/udp", Transport::Udp, false},
      {AF_INET6, IPPROTO_UDP, "/proc/net/udp6", Transport::Udp, true},
  };
  std::map<uint64_t, std::string> fromNetlink;
  std::map<uint64_t, std::string> fromProc;
  for (const auto& s : sources) {
    if (s.ipv6 && !v6.ok()) continue;
    std::vector<KernelSocket> netlink;
    std::vector<KernelSocket> procNet;
    if (const Status dumped = DumpSocketsWithNetlink(s.family, s.protocol, &netlink); !dumped) {
      GTEST_SKIP() << "no sock_diag here: " << dumped.text();
    }
    ASSERT_TRUE(test::Succeeded(ReadSocketsFromProcNet(s.path, s.transport, s.ipv6, &procNet)));
    fromNetlink.merge(OwnSockets(netlink, inodes));
    fromProc.merge(OwnSockets(procNet, inodes));
  }
  // Listener, both ends of a connection and a UDP socket per family.
  EXPECT_EQ(fromNetlink.size(), v6.ok() ? 8u : 4u);
  EXPECT_EQ(fromNetlink, fromProc);
  for (const auto& [inode, text] : fromNetlink) {
    EXPECT_TRUE(text.find("ESTABLISHED") != std::string::npos ||
                text.find("LISTENING") != std::string::npos || text.starts_with("UDP"))
        << text;
  }
  for (int fd : fds) close(fd);
}

// Forks short-lived processes holding sockets, and kills them after a
// moment, until stopped: processes appear and vanish while a capture runs.
class ProcessChurn {
 public:
  ProcessChurn() : thread_([this] { Run(); }) {}
  ~ProcessChurn() {
    stop_ = true;
    thread_.join();
  }
  int started() const { return started_; }

 private:
  void Run() {
    std::minstd_rand random(42);
    std::vector<pid_t> alive;
    while (!stop_ || !alive.empty()) {
      if (!stop_ && alive.size() < 8) {
        const pid_t pid = fork();
        if (pid == 0) {
          close_range(3, UINT_MAX, 0);
          const int tcp = socket(AF_INET, SOCK_STREAM, 0);
          const int udp = socket(AF_INET, SOCK_DGRAM, 0);
          sockaddr_in any{};
          any.sin_family = AF_INET;
          any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
          bind(tcp, reinterpret_cast<sockaddr*>(&any), sizeof any);
          listen(tcp, 1);
          bind(udp, reinterpret_cast<sockaddr*>(&any), sizeof any);
          for (;;) pause();
        }
        if (pid > 0) {
          alive.push_back(pid);
          ++started_;
        }
      }
      usleep(static_cast<useconds_t>(random() % 2000));
      if (!alive.empty() && (stop_ || random() % 2 == 0)) {
        const size_t victim = random() % alive.size();
        kill(alive[victim], SIGKILL);
        waitpid(alive[victim], nullptr, 0);
        alive.erase(alive.begin() + static_cast<long>(victim));
      }
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> started_{0};
  std::thread thread_;
};

TEST(ConnectionTable, ProcessesEndingAndUnreadableDuringCaptureAreSkipped) {
  ProcessChurn churn;
  for (int i = 0; i < 30; ++i) {
    std::vector<SocketRow> rows;
    ASSERT_TRUE(test::Succeeded(ReadConnectionTable(&rows)));

    // The helper as well, every other time as a user that may not read the
    // descriptors of most processes.
    const auto run = test::RunProgram({test::CaptureHelper()}, i % 2 == 1);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(run.out.starts_with("\r\nActive Connections\r\n")) << run.out;
  }
  EXPECT_GT(churn.started(), 0);
}

}  // namespace
}  // namespace kv::platform
