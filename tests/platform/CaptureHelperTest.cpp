/*
 * Runs the capture helper program on sockets the test itself opens, then checks what the helper
 * writes. Without a path argument, standard output is the capture. With a path, the file gets the
 * capture and standard output carries a report, which core::ParseCaptureReport reads back.
 * Listener, ConnectedChildren and RunProgram from the test support create listening sockets and
 * child processes holding connections, and they run the helper, optionally as another user. Each
 * test sets up its sockets before RunProgram, since the helper only sees what exists while it
 * runs. Established rows are compared with what ss shows. File writing is checked for mode,
 * failure behaviour, symbolic links and running out of descriptors.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "core/CaptureReport.h"
#include "core/CaptureRow.h"
#include "platform/CaptureTestSupport.h"
#include "platform/Digest.h"
#include "support/TempDir.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

// The four heading lines every capture starts with, the same text FormatCapture produces for an
// empty list.
constexpr std::string_view kHeading =
    "\r\nActive Connections\r\n\r\n"
    "  Proto  Local Address          Foreign Address        State           PID\r\n";

using ConnectionKey = std::pair<std::string, std::string>;  // local, foreign

// Established TCP rows of a capture: (local, foreign) -> identifier.
std::map<ConnectionKey, std::string> EstablishedRows(std::string_view capture) {
  // Keyed by (local, foreign), so the two ends of one loopback connection get separate entries. If
  // a key repeats, the last identifier wins.
  std::map<ConnectionKey, std::string> rows;
  std::vector<std::string_view> lines;
  std::string bad;
  // EXPECT rather than ASSERT, so a line without CR LF is reported but the rows already split are
  // still returned.
  EXPECT_TRUE(SplitCrLfLines(capture, &lines, &bad)) << "line without CR LF: " << bad;
  for (std::string_view line : lines) {
    const auto f = Fields(line);
    // Heading lines and four-field UDP rows fail this test and are skipped.
    if (f.size() == 5 && f[0] == "TCP" && f[3] == "ESTABLISHED") {
      rows[{std::string(f[1]), std::string(f[2])}] = std::string(f[4]);
    }
  }
  return rows;
}

// Established connections as `ss -tanpH` shows them: (local, peer) -> owners.
std::map<ConnectionKey, std::set<std::string>> SsEstablished(const std::string& text) {
  // With -tanpH, ss prints state first, local and peer as fields 3 and 4, and the owning processes
  // at the end of the line.
  std::map<ConnectionKey, std::set<std::string>> rows;
  const std::regex pid("pid=([0-9]+)");
  size_t start = 0;
  while (start < text.size()) {
    // ss lines end in LF only, and a last line without a newline still counts because end falls
    // back to the text's size.
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const auto f = Fields(line);
    if (f.size() < 5 || f[0] != "ESTAB") continue;
    auto& owners = rows[{std::string(f[3]), std::string(f[4])}];
    // A socket held by several processes lists one pid=N for each, so every match goes into the
    // set.
    for (std::sregex_iterator it(line.begin(), line.end(), pid), last; it != last; ++it) {
      owners.insert((*it)[1]);
    }
  }
  return rows;
}

// Tries fixed locations instead of searching PATH. The caller treats an empty result as ss not
// being installed and skips.
std::string RunSs() {
  for (const char* ss : {"/usr/bin/ss", "/bin/ss", "/usr/sbin/ss", "/sbin/ss"}) {
    if (access(ss, X_OK) == 0) return RunProgram({ss, "-tanpH"}).out;
  }
  return {};
}

TEST(CaptureHelper, AgreesWithSsAboutEstablishedConnectionsAndTheirOwners) {
  // If the IPv6 listener can't be set up, only IPv4 connections are checked.
  Listener v4(false);
  Listener v6(true);
  ASSERT_TRUE(v4.ok());
  std::vector<const Listener*> listeners{&v4};
  if (v6.ok()) listeners.push_back(&v6);
  ConnectedChildren children(listeners, 3);
  ASSERT_TRUE(children.ok());
  // Three connections per listener, as the count asked of ConnectedChildren.
  ASSERT_EQ(children.connections().size(), 3 * listeners.size());

  // The children keep their connections open for the whole test, so the helper and ss, run one
  // after the other, see the same established sockets.
  const auto run = RunProgram({CaptureHelper()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string ssText = RunSs();
  if (ssText.empty()) GTEST_SKIP() << "ss (iproute2) is not installed";
  const auto ours = EstablishedRows(run.out);
  const auto theirs = SsEstablished(ssText);

  // The accepted ends are held by this test process, so their expected owner is its pid.
  const std::string self = std::to_string(getpid());
  for (const auto& c : children.connections()) {
    const std::string child = std::to_string(c.childPid);
    // The child's end, then our accepted end.
    for (const auto& [key, owner] :
         {std::pair{ConnectionKey{c.childEndpoint, c.listenerEndpoint}, child},
          std::pair{ConnectionKey{c.listenerEndpoint, c.childEndpoint}, self}}) {
      SCOPED_TRACE(key.first + " -> " + key.second);
      ASSERT_TRUE(ours.count(key)) << run.out;
      ASSERT_TRUE(theirs.count(key)) << ssText;
      EXPECT_EQ(ours.at(key), owner);
      EXPECT_EQ(theirs.at(key), std::set<std::string>{owner});
    }
  }
}

TEST(CaptureHelper, WritesTheNetstatLayout) {
  // Binding to loopback with port 0 from the zeroed sockaddr gets an ephemeral port, giving a UDP
  // row owned by this process.
  const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  Listener listener(false);
  ASSERT_TRUE(listener.ok());

  TempDir dir;
  const std::string path = dir.File("list.txt");
  const auto run = RunProgram({CaptureHelper(), path});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The written file must have mode 0600.
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "readable by others";
  const std::string capture = ReadWholeFile(path);
  ASSERT_TRUE(capture.starts_with(kHeading)) << capture;

  // Its report holds the same lines, the file's digest, and the identity of
  // each process holding a TCP socket: this test's, read as the system has it.
  std::string error;
  const auto report = core::ParseCaptureReport(run.out, &error);
  ASSERT_TRUE(report) << error << "\n" << run.out;
  std::string joined;
  // Report lines come without CR LF. Rejoining them with CR LF must give the file byte for byte,
  // and the digest is the SHA-256 hex of those same bytes.
  for (const core::CaptureLine& line : report->lines) joined += line.text + "\r\n";
  EXPECT_EQ(joined, capture);
  EXPECT_EQ(report->digest, platform::Sha256Hex(capture));
  const auto holder =
      std::find_if(report->processes.begin(), report->processes.end(),
                   [](const core::ProcessRow& p) { return p.ProcessId == getpid(); });
  ASSERT_NE(holder, report->processes.end()) << run.out;
  struct stat image {};
  ASSERT_EQ(stat("/proc/self/exe", &image), 0);
  // The holder's path is compared with the canonical target of /proc/self/exe, and Image with that
  // file's device and inode pair.
  EXPECT_EQ(holder->ExecutablePath, std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_EQ(holder->User, getuid());
  EXPECT_EQ(holder->Image, (core::FileIdentity{image.st_dev, image.st_ino}));
  EXPECT_TRUE(holder->StartTime.has_value());

  std::vector<std::string_view> lines;
  std::string bad;
  ASSERT_TRUE(SplitCrLfLines(capture, &lines, &bad)) << "line without CR LF: " << bad;
  const std::set<std::string_view> states = {
      "LISTENING", "SYN_SENT",   "SYN_RECEIVED", "ESTABLISHED", "FIN_WAIT_1", "FIN_WAIT_2",
      "TIME_WAIT", "CLOSE_WAIT", "LAST_ACK",     "CLOSING",     "CLOSED"};
  const std::regex identifier("[0-9]+");
  const std::string self = std::to_string(getpid());
  bool sawOwnUdp = false;
  bool sawOwnListener = false;
  // Starts at 4 to skip the heading lines.
  for (size_t i = 4; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const auto f = Fields(line);
    SCOPED_TRACE(std::string(line));
    ASSERT_TRUE(line.starts_with("  TCP    ") || line.starts_with("  UDP    "));
    ASSERT_GE(f.size(), 4u);
    // The local address starts at column 10, the foreign one at 33 at the
    // latest (later only when the local address is too long for its column).
    EXPECT_NE(line[9], ' ');
    EXPECT_EQ(line.find(f[2], 9 + f[1].size()), std::max<size_t>(32, 9 + f[1].size() + 1));
    EXPECT_TRUE(std::regex_match(std::string(f.back()), identifier));
    if (f[0] == "TCP") {
      ASSERT_EQ(f.size(), 5u);
      EXPECT_TRUE(states.count(f[3]));
      sawOwnListener |=
          f[1] == listener.Endpoint() && f[2] == "0.0.0.0:0" && f[3] == "LISTENING" && f[4] == self;
    } else {
      ASSERT_EQ(f.size(), 4u);
      EXPECT_EQ(f[2], "*:*");
      sawOwnUdp |= f[1] == SocketEndpoint(udp, false) && f[3] == self;
    }
  }
  EXPECT_TRUE(sawOwnListener) << capture;
  EXPECT_TRUE(sawOwnUdp) << capture;
  close(udp);
}

TEST(CaptureHelper, TheIpv4PeerOfADualStackSocketIsWrittenAsIpv4) {
  Listener v4(false);
  ASSERT_TRUE(v4.ok());
  // A socket that takes both families, connected to an IPv4 address: the
  // kernel names both ends ::ffff:a.b.c.d.
  const int dual = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(dual, 0);
  // With IPV6_V6ONLY off, the IPv6 socket may connect to an IPv4 address given in mapped form.
  const int no = 0;
  ASSERT_EQ(setsockopt(dual, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no), 0);
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ASSERT_EQ(getsockname(v4.fd(), reinterpret_cast<sockaddr*>(&bound), &length), 0);
  sockaddr_in6 mapped{};
  mapped.sin6_family = AF_INET6;
  mapped.sin6_port = bound.sin_port;
  // Builds ::ffff:a.b.c.d from the listener's address. Bytes 10 and 11 are 0xff, the last four are
  // the IPv4 address, and the rest stay zero from value initialization. The port is copied as it
  // is, already in network order.
  mapped.sin6_addr.s6_addr[10] = 0xff;
  mapped.sin6_addr.s6_addr[11] = 0xff;
  std::memcpy(&mapped.sin6_addr.s6_addr[12], &bound.sin_addr, 4);
  ASSERT_EQ(connect(dual, reinterpret_cast<sockaddr*>(&mapped), sizeof mapped), 0);
  std::string peer;
  const int accepted = v4.Accept(&peer);
  ASSERT_GE(accepted, 0);

  const auto run = RunProgram({CaptureHelper()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The mapped prefix must not appear anywhere in the output. The dual socket's row must read as
  // IPv4, with the accepted peer as local and the listener as foreign.
  EXPECT_EQ(run.out.find("::ffff:"), std::string::npos) << run.out;
  const auto rows = EstablishedRows(run.out);
  EXPECT_EQ(rows.count({peer, v4.Endpoint()}), 1u) << peer << " -> " << v4.Endpoint() << run.out;
  close(accepted);
  close(dual);
}

TEST(CaptureHelper, WithoutPathWritesToStandardOutput) {
  const auto run = RunProgram({CaptureHelper()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with(kHeading));
  // More than one argument must fail, with a usage message on standard error.
  const auto extra = RunProgram({CaptureHelper(), "a", "b"});
  EXPECT_NE(extra.exitCode, 0);
  EXPECT_NE(extra.err.find("usage"), std::string::npos);
}

TEST(CaptureHelper, AFailedWriteKeepsThePreviousCaptureWhole) {
  // The directory name holds spaces, so each error message must carry the whole path.
  TempDir dir("kv capture fail");
  const std::string previous = "\r\nActive Connections\r\n\r\nprevious capture\r\n";
  const struct {
    const char* name;
    std::string path;
    bool asNobody;
  } cases[] = {
      {"missing directory", dir.File("missing/list.txt"), false},
      {"target is a directory", dir.File("taken"), false},
      // Root may write anywhere, so the directory is closed to another user.
      {"directory not writable", dir.File("closed/list.txt"), true},
  };
  // A directory already at the target path, which cannot be replaced by a file.
  fs::create_directory(dir.File("taken"));
  fs::create_directory(dir.File("closed"));
  std::ofstream(dir.File("closed/list.txt"), std::ios::binary) << previous;
  // Gives the directory mode 0755: others, and so the nobody user, can enter and read it but not
  // write to it.
  fs::permissions(dir.File("closed"), fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
  // When the helper can't run as another user, the owner loses write access too, so the helper
  // running as this user is still refused.
  if (!CanRunAsNobody())
    fs::permissions(dir.File("closed"), fs::perms::owner_write, fs::perm_options::remove);
  // Let nobody reach the folder at all, whatever the system's temp rights.
  fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only a regular file's contents are remembered; for the other cases there is nothing to
    // compare.
    const auto before =
        fs::exists(c.path) && fs::is_regular_file(c.path) ? ReadWholeFile(c.path) : std::string();
    const auto run = RunProgram({CaptureHelper(), c.path}, c.asNobody);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("vantrel-netstat: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.path), std::string::npos) << run.err;
    if (fs::is_regular_file(c.path)) {
      EXPECT_EQ(ReadWholeFile(c.path), before);
    }
  }
  // The earlier capture in the closed directory must survive unchanged.
  EXPECT_EQ(ReadWholeFile(dir.File("closed/list.txt")), previous);
  // No temporary file is left behind.
  size_t entries = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  // Only the three entries the test made remain, so the helper left no temporary file in any
  // directory.
  EXPECT_EQ(entries, 3u);  // taken, closed, closed/list.txt
}

TEST(CaptureHelper, AConnectionWaitingToBeAcceptedCountsUnlikeAClosedOne) {
  // A listener that never accepts: the connection is made, data can flow into
  // its queue, and no process holds it yet. It must count, unlike a socket
  // its program closed.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Nothing ever accepts, so the connection stays in the backlog.
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // connect completes through the kernel's handshake even though the listener never calls accept.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  TempDir dir;
  const auto run = RunProgram({CaptureHelper(), dir.File("list.txt")});
  // Closed only after the helper has run, so the helper saw both ends open.
  close(client);
  close(listener);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string error;
  const auto report = core::ParseCaptureReport(run.out, &error);
  ASSERT_TRUE(report) << error;
  const std::string local = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  int waiting = 0;
  for (const core::CaptureLine& line : report->lines) {
    const core::ConnectionRow row = core::CutCaptureLine(line.text);
    // The listening row shares this local endpoint but is not open, and the client's row has it as
    // foreign. Only the queued server end matches, and no process holds it yet.
    if (line.socket && row.IsOpen && row.LocalEndpoint == local) {
      EXPECT_EQ(line.holder, core::Holder::Hidden) << line.text;
      ++waiting;
    }
  }
  EXPECT_EQ(waiting, 1) << run.out;
}

TEST(CaptureHelper, OutOfDescriptorsItFailsRatherThanReportNobodyHoldingAnything) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's runtime needs more descriptors to start than this test leaves";
#endif
  Listener listener(false);
  ASSERT_TRUE(listener.ok());
  TempDir dir;
  const std::string path = dir.File("list.txt");
  // Enough for its standard files and one more: not for the owner scan. The
  // shell closes the one more, which the test's runner may have left open.
  const auto run = RunProgram(
      {"/bin/sh", "-c", "exec 3>&-; ulimit -n 4 && exec \"$0\" \"$1\"", CaptureHelper(), path});
  EXPECT_NE(run.exitCode, 0) << run.out;
  EXPECT_NE(run.err.find("Too many open files"), std::string::npos) << run.err;
  // On failure the helper must exit nonzero, name the system error, and write no report.
  EXPECT_TRUE(run.out.empty()) << "a report after a failed scan: " << run.out;
}

TEST(CaptureHelper, ASymbolicLinkAtThePathIsReplacedNotFollowed) {
  TempDir dir;
  const std::string victim = dir.File("victim.txt");
  const std::string path = dir.File("list.txt");
  std::ofstream(victim) << "keep me";
  // The path starts as a link to another file. The helper must put a regular file in its place and
  // leave the target's contents as they were.
  fs::create_symlink(victim, path);
  const auto run = RunProgram({CaptureHelper(), path});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_TRUE(ReadWholeFile(path).starts_with(kHeading));
  EXPECT_EQ(ReadWholeFile(victim), "keep me");
}

TEST(CaptureHelper, OwnersHiddenFromTheUserAreShownAsZero) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "needs root to run the helper as another user";
  Listener v4(false);
  ASSERT_TRUE(v4.ok());
  ConnectedChildren children({&v4}, 1);
  ASSERT_TRUE(children.ok());
  // Run as another user, the helper can't read this test's processes, so the child's end must show
  // identifier "0".
  const auto run = RunProgram({CaptureHelper()}, true);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto rows = EstablishedRows(run.out);
  const auto& c = children.connections().at(0);
  const ConnectionKey childEnd{c.childEndpoint, c.listenerEndpoint};
  ASSERT_TRUE(rows.count(childEnd)) << run.out;
  EXPECT_EQ(rows.at(childEnd), "0");
}

}  // namespace
}  // namespace kv::test
