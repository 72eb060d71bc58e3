// vantrel-netstat.exe on the system's own connection table: the layout of
// `netstat -ano` with CR LF, written whole over the capture file, and the
// sockets of this test among its rows.
#include <gtest/gtest.h>

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

#include <atomic>
#include <thread>

#include "core/CaptureReport.h"
#include "platform/CaptureText.h"
#include "platform/Digest.h"
#include "platform/Files.h"
#include "platform/ProgramLauncher.h"
#include "platform/windows/WindowsText.h"
#include "support/StatusAssertions.h"
#include "support/WinTestSupport.h"

namespace kv::platform {
namespace {

using test::Fields;
using test::ReadIfThere;
using test::TempDir;

constexpr std::string_view kHeading =
    "\r\nActive Connections\r\n\r\n"
    "  Proto  Local Address          Foreign Address        State           PID\r\n";

// A socket of this test, closed on destruction.
class Socket {
 public:
  explicit Socket(SOCKET s = INVALID_SOCKET) : s_(s) {}
  ~Socket() {
    if (s_ != INVALID_SOCKET) closesocket(s_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  SOCKET get() const { return s_; }
  void reset(SOCKET s) {
    if (s_ != INVALID_SOCKET) closesocket(s_);
    s_ = s;
  }

 private:
  SOCKET s_;
};

std::string Endpoint(SOCKET s, bool peer) {
  sockaddr_storage address{};
  int length = sizeof address;
  const int rc = peer ? getpeername(s, reinterpret_cast<sockaddr*>(&address), &length)
                      : getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  if (rc != 0) return {};
  char host[INET6_ADDRSTRLEN] = {};
  char port[8] = {};
  getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, port, sizeof port,
              NI_NUMERICHOST | NI_NUMERICSERV);
  return address.ss_family == AF_INET6 ? "[" + std::string(host) + "]:" + port
                                       : std::string(host) + ":" + port;
}

// A listener on loopback, a client connected to it and the accepted end,
// and a UDP socket: each must show in the capture.
class LoopbackSockets {
 public:
  explicit LoopbackSockets(int family) {
    const char* loopback = family == AF_INET6 ? "::1" : "127.0.0.1";
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* address = nullptr;
    if (getaddrinfo(loopback, "0", &hints, &address) != 0) return;
    listener_.reset(socket(family, SOCK_STREAM, IPPROTO_TCP));
    udp_.reset(socket(family, SOCK_DGRAM, IPPROTO_UDP));
    const bool bound = listener_.get() != INVALID_SOCKET && udp_.get() != INVALID_SOCKET &&
                       bind(listener_.get(), address->ai_addr, address->ai_addrlen) == 0 &&
                       bind(udp_.get(), address->ai_addr, address->ai_addrlen) == 0 &&
                       listen(listener_.get(), 1) == 0;
    freeaddrinfo(address);
    if (!bound) return;
    sockaddr_storage target{};
    int length = sizeof target;
    getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&target), &length);
    client_.reset(socket(family, SOCK_STREAM, IPPROTO_TCP));
    if (connect(client_.get(), reinterpret_cast<sockaddr*>(&target), length) != 0) return;
    accepted_.reset(accept(listener_.get(), nullptr, nullptr));
    ok_ = accepted_.get() != INVALID_SOCKET;
  }
  bool ok() const { return ok_; }
  // Rows as fields, without the owner.
  std::vector<std::vector<std::string>> ExpectedRows() const {
    const std::string any =
        Endpoint(listener_.get(), false).starts_with("[") ? "[::]:0" : "0.0.0.0:0";
    return {
        {"TCP", Endpoint(listener_.get(), false), any, "LISTENING"},
        {"TCP", Endpoint(client_.get(), false), Endpoint(client_.get(), true), "ESTABLISHED"},
        {"TCP", Endpoint(accepted_.get(), false), Endpoint(accepted_.get(), true), "ESTABLISHED"},
        {"UDP", Endpoint(udp_.get(), false), "*:*"},
    };
  }

 private:
  bool ok_ = false;
  Socket listener_, client_, accepted_, udp_;
};

class CaptureHelper : public testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  void TearDown() override { WSACleanup(); }

  // Runs the helper to its end; its exit code.
  static std::optional<DWORD> Run(const std::vector<std::string>& args) {
    return test::RunToEnd(CaptureHelperPath(), args);
  }

  // The capture's rows by their fields; fails the test on a bad layout.
  static std::vector<std::vector<std::string>> Rows(const std::string& capture) {
    std::vector<std::vector<std::string>> rows;
    EXPECT_TRUE(capture.starts_with(kHeading)) << capture.substr(0, 200);
    std::vector<std::string_view> lines;
    std::string bad;
    EXPECT_TRUE(test::SplitCrLfLines(capture, &lines, &bad)) << "not ended by CR LF: " << bad;
    for (size_t i = 4; i < lines.size(); ++i) {
      std::vector<std::string> fields;
      for (std::string_view field : Fields(lines[i])) fields.emplace_back(field);
      const size_t expected = !fields.empty() && fields[0] == "UDP" ? 4 : 5;
      EXPECT_EQ(fields.size(), expected) << lines[i];
      rows.push_back(std::move(fields));
    }
    return rows;
  }

  // The row of rows that starts with the fields of expected; its owner.
  static std::optional<std::string> OwnerOf(const std::vector<std::vector<std::string>>& rows,
                                            const std::vector<std::string>& expected) {
    for (const auto& row : rows) {
      if (row.size() == expected.size() + 1 &&
          std::equal(expected.begin(), expected.end(), row.begin())) {
        return row.back();
      }
    }
    return std::nullopt;
  }
};

std::string Joined(const std::vector<std::string>& fields) {
  std::string text;
  for (const std::string& field : fields) text += field + " ";
  return text;
}

TEST_F(CaptureHelper, WritesTheNetstatLayoutWithThisTestsSockets) {
  TempDir dir("kv capture é д");
  const std::string capture = dir.File("list.txt");
  for (const int family : {AF_INET, AF_INET6}) {
    SCOPED_TRACE(family == AF_INET ? "IPv4" : "IPv6");
    LoopbackSockets sockets(family);
    if (!sockets.ok()) {
      EXPECT_EQ(family, AF_INET6) << "no IPv4 loopback sockets";
      continue;  // a machine without IPv6 loopback
    }
    // The helper reports what it wrote: the same lines and the file's
    // digest. The program gives its verdict on the report.
    const std::string reportPath = dir.File(family == AF_INET ? "report4.txt" : "report6.txt");
    ASSERT_EQ(test::RunToEnd(CaptureHelperPath(), {capture}, 20000, reportPath), 0u);
    std::string error;
    const auto report = core::ParseCaptureReport(ReadIfThere(reportPath).value_or(""), &error);
    ASSERT_TRUE(report.has_value()) << error;
    const std::string text = ReadIfThere(capture).value_or("");
    EXPECT_EQ(report->digest, Sha256Hex(text));
    std::string joined;
    for (const core::CaptureLine& line : report->lines) joined += line.text + "\r\n";
    EXPECT_EQ(joined, text);
    const auto rows = Rows(text);
    for (const auto& expected : sockets.ExpectedRows()) {
      const std::optional<std::string> owner = OwnerOf(rows, expected);
      ASSERT_TRUE(owner.has_value()) << "no row " << Joined(expected);
      EXPECT_EQ(owner->find_first_not_of("0123456789"), std::string::npos) << *owner;
    }
  }
}

TEST_F(CaptureHelper, WithoutAPathTheCaptureGoesToStandardOutputUnchanged) {
  TempDir dir;
  const std::string output = dir.File("out.txt");
  ASSERT_EQ(test::RunToEnd(CaptureHelperPath(), {}, 20000, output), 0u);
  const std::string text = ReadIfThere(output).value_or("");
  // Byte for byte: no CR added before the LF of each CR LF.
  EXPECT_EQ(text.find("\r\r"), std::string::npos);
  Rows(text);
}

TEST_F(CaptureHelper, EachSocketIsListedWithTheProcessThatHoldsIt) {
  KV_SKIP_UNDER_WINE(
      "Wine's GetExtendedTcpTable and GetExtendedUdpTable give owner 0 for "
      "every socket");
  TempDir dir;
  LoopbackSockets sockets(AF_INET);
  ASSERT_TRUE(sockets.ok());
  ASSERT_EQ(Run({dir.File("list.txt")}), 0u);
  const auto rows = Rows(ReadIfThere(dir.File("list.txt")).value_or(""));
  for (const auto& expected : sockets.ExpectedRows()) {
    EXPECT_EQ(OwnerOf(rows, expected), std::to_string(GetCurrentProcessId())) << Joined(expected);
  }
}

TEST_F(CaptureHelper, AReaderOnlyEverSeesTheOldCaptureOrAWholeNewOne) {
  TempDir dir;
  const std::string capture = dir.File("list.txt");
  ASSERT_TRUE(test::Succeeded(WriteFileAtomically(capture, "old\r\n")));
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::string torn;
  std::thread reader([&] {
    while (!done) {
      // Opened the way a careful reader opens it: the file may be replaced
      // while it is read.
      const HANDLE file = CreateFileW(Widen(capture).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) {
        torn = "the capture file was missing";
        return;
      }
      std::string text;
      char buffer[4096];
      DWORD got = 0;
      while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
      CloseHandle(file);
      ++reads;
      const bool whole =
          text == "old\r\n" || (text.starts_with(kHeading) && text.ends_with("\r\n"));
      if (!whole) {
        torn = text;
        return;
      }
    }
  });
  for (int i = 0; i < 8 && torn.empty(); ++i) EXPECT_EQ(Run({capture}), 0u);
  done = true;
  reader.join();
  EXPECT_EQ(torn, "") << "a reader saw a capture in part";
  EXPECT_GT(reads.load(), 0);
  // No temporary file is left beside it.
  int files = 0;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(Widen(dir.File("*")).c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ++files;
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  EXPECT_EQ(files, 1);
}

TEST_F(CaptureHelper, FailuresEndWithAStatusAndKeepTheOldCapture) {
  TempDir dir;
  const std::string capture = dir.File("list.txt");
  ASSERT_TRUE(test::Succeeded(WriteFileAtomically(capture, "old\r\n")));
  EXPECT_EQ(Run({capture, "extra"}), 2u) << "usage";
  EXPECT_EQ(Run({dir.File("missing\\list.txt")}), 1u);
  EXPECT_EQ(Run({dir.path()}), 1u) << "a folder in the capture's place";
  EXPECT_EQ(ReadIfThere(capture), "old\r\n");
}

}  // namespace
}  // namespace kv::platform
