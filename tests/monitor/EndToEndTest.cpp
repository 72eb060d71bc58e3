// The monitor on the real platform: the capture helper, /proc, real
// processes holding real TCP connections. The connections run between two
// test hosts in network namespaces, so nothing leaves this machine; the
// capture is taken inside the client host, where the connections are.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "MonitorFixture.h"
#include "core/CaptureRow.h"
#include "core/SuspiciousPrograms.h"
#include "monitor/CaptureRunner.h"
#include "platform/ProcessTable.h"
#include "support/Controls.h"
#include "support/Netns.h"
#include "ui/FindControl.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

using core::Verdict;
using Listing = std::vector<std::vector<std::string>>;

// The server listens on this port in the server host. server_ is its address followed by ":7777",
// which is the text that capture rows' remote endpoints are compared against.
constexpr int kServerPort = 7777;

// Accepts connections and keeps them open until killed.
int Serve(const std::string& address, int readyFd) {
  // If socket, bind or listen fails, it returns before writing the ready byte, so the read in
  // SetUp gets no byte and SetUp fails.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kServerPort);
  inet_pton(AF_INET, address.c_str(), &local.sin_addr);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      listen(listener, 16) != 0) {
    return 1;
  }
  (void)!write(readyFd, "r", 1);
  // Accepted sockets are never closed, so every client connection stays established and shows up
  // in the capture. The loop never returns, and the process ends only when it is killed.
  for (;;) accept(listener, nullptr, nullptr);  // the accepted ends stay open
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!Netns::Available(&why)) GTEST_SKIP() << why;
    // links_[0] joins the client host to the server host; its addressB is the server's address.
    links_ = net_.Chain({"client", "server"});
    ASSERT_TRUE(net_.ok()) << net_.error();
    server_ = links_[0].addressB + ":" + std::to_string(kServerPort);

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string address = links_[0].addressB;
    const pid_t server = net_.Fork("server", [&] { return Serve(address, ready[1]); });
    // The parent's write end is closed before the read, so that once the server ends, the read
    // returns end of file and does not block.
    close(ready[1]);
    char byte = 0;
    const bool listening = server > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    ASSERT_TRUE(listening) << net_.error();

    state_.CapturePath = QString::fromStdString(dir_.File("list.txt"));
    state_.Online = true;
  }

  // A copy of the shell under name, in the client host, holding one
  // connection to the server until killed.
  std::pair<pid_t, std::string> StartClient(const std::string& name) {
    const std::string path = dir_.File(name);
    // A copy under the chosen name makes the program name and path that the monitor lists the
    // test's own. canonical gives the real file behind /bin/bash.
    std::filesystem::copy_file(std::filesystem::canonical("/bin/bash"), path);
    // Bash opens the TCP connection on descriptor 3 and keeps it in the shell through exec. read
    // then blocks, because the server never sends anything, so the connection is held until the
    // process is killed.
    const std::string connect = "exec 3<>/dev/tcp/" + links_[0].addressB + "/" +
                                std::to_string(kServerPort) + " && read -u 3 never";
    return {net_.Spawn("client", {path, "-c", connect}), path};
  }

  // Takes captures in the client host until every one of pids is seen
  // holding its connection to the server.
  bool CaptureShows(const std::vector<pid_t>& pids) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      // The snapshot is taken inside the client host, where the connections are. If it cannot run
      // there, waiting is given up.
      if (!net_.RunIn("client", [&] { monitor_.TakeSnapshot(); })) return false;
      // The capture finishes asynchronously, so the file is read only after the helper ends.
      WaitForCapture();
      std::istringstream capture(ReadWholeFile(state_.CapturePath.toStdString()));
      size_t seen = 0;
      for (std::string line; std::getline(capture, line);) {
        const auto row = core::CutCaptureLine(line);
        for (pid_t pid : pids) {
          // Each open row to server_ owned by one of pids adds one. For two pids, each with its
          // row, seen reaches 2 and the wait ends.
          seen += row.IsOpen && row.ScanRemoteEndpoint == server_ &&
                  row.ScanProcessId == std::to_string(pid);
        }
      }
      if (seen == pids.size()) return true;
    }
    return false;
  }

  // The helper's end comes through the event loop.
  void WaitForCapture() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Events are handled in slices of 20 ms for up to ten seconds; this returns even if the helper
    // is still running.
    while (captures_->Running() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  }

  // A pass on a capture taken in the client host.
  void VerifyInClient() {
    // An ASSERT here returns only from this helper; the calling test then goes on.
    ASSERT_TRUE(net_.RunIn("client", [&] { monitor_.VerifyConnections(); })) << net_.error();
    WaitForCapture();
  }

  TempDir dir_{"kv end to end"};
  Netns net_;
  std::vector<Netns::Link> links_;
  std::string server_;
  ui::Form1 form_;
  monitor::MainWindowState state_;
  monitor::ProgramValues values_;
  std::unique_ptr<monitor::CaptureRunner> captures_ =
      monitor::MakeHelperCaptureRunner(KV_BINARY_DIR "/vantrel-netstat");
  std::unique_ptr<platform::ProcessTable> processes_ = platform::MakeProcessTable();
  RecordingUrlOpener urls_;
  RecordingMessageBox messages_;
  FakeEchoService echo_;
  FakeNameService names_;
  probe::Pinger pinger_{echo_, names_};
  monitor::ConnectionMonitor monitor_{
      form_,
      state_,
      values_,
      *captures_,
      *processes_,
      urls_,
      messages_,
      pinger_,
      {"reference.test", "http://home.test", static_cast<uint32_t>(getpid())}};
};

TEST_F(EndToEnd, OrdinaryProgramIsYellowAndSuspiciousOneIsRed) {
  const auto [ordinary, ordinaryPath] = StartClient("kvclient");
  ASSERT_GT(ordinary, 0) << net_.error();
  ASSERT_TRUE(CaptureShows({ordinary})) << ReadWholeFile(state_.CapturePath.toStdString());

  VerifyInClient();
  EXPECT_EQ(state_.AlertCount, 1);
  EXPECT_EQ(Rows(FindControl<QListWidget>(form_, kProgramList)),
            std::vector<std::string>{"kvclient"});
  EXPECT_EQ(Rows(FindControl<QListWidget>(form_, kProcessIdList)),
            std::vector<std::string>{std::to_string(ordinary)});
  EXPECT_EQ(Rows(FindControl<QListWidget>(form_, kRemoteList)), std::vector<std::string>{server_});
  EXPECT_EQ(Rows(FindControl<QListWidget>(form_, kPathList)),
            std::vector<std::string>{ordinaryPath});
  EXPECT_EQ(VerdictColours(form_), ExpectedColours(Verdict::Yellow));
  EXPECT_TRUE(messages_.shown.empty());

  const auto [suspicious, suspiciousPath] = StartClient("putty.exe");
  ASSERT_GT(suspicious, 0) << net_.error();
  ASSERT_TRUE(CaptureShows({ordinary, suspicious}));
  // The monitor is set to watch mode (button "II", timer running), so the red verdict can be seen
  // to stop the timer and set the button back to "ON".
  FindControl<QPushButton>(form_, kWatchButton)->setText("II");
  FindControl<QTimer>(form_, kWatchTimer)->start();
  VerifyInClient();
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].text,
            "WARNING!!! your computer is hacked with the software "
            "putty.exe located on your hard drive " +
                suspiciousPath + " by the remote computer IP address: " + server_);
  EXPECT_EQ(messages_.shown[0].icon, platform::MessageIcon::Critical);
  EXPECT_EQ(VerdictColours(form_), ExpectedColours(Verdict::Red));
  EXPECT_FALSE(FindControl<QTimer>(form_, kWatchTimer)->isActive());
  EXPECT_EQ(FindControl<QPushButton>(form_, kWatchButton)->text(), "ON");
  const auto names = Rows(FindControl<QListWidget>(form_, kProgramList));
  // The suspicious program is listed after the ordinary one.
  EXPECT_EQ(names.back(), "putty.exe");
  EXPECT_EQ(Rows(FindControl<QListWidget>(form_, kPathList)).back(), suspiciousPath);
}

}  // namespace
}  // namespace kv::test
