// The built program as a user meets it: started on a virtual X display with
// its own TEMP, driven by real clicks at its controls' places.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Netns.h"
#include "support/RecordingXdgOpen.h"
#include "support/RootEvents.h"
#include "support/RoutePath.h"
#include "support/ServedRoute.h"
#include "support/TempDir.h"
#include "support/XServer.h"

namespace {

using kv::test::Netns;
using kv::test::ServedRoute;
using kv::test::XServer;

constexpr int kNarrowTwips = 2440;
constexpr int kWideTwips = 10820;

// The window was drawn in twips. Its width in twips counts the window's
// border, so the scale is read off the change of width between the two views.
struct Scale {
  double pixelsPerTwip;
  int X(int twips) const { return static_cast<int>(twips * pixelsPerTwip + 0.5); }
};

// Verdict colours of the window itself, as 0xRRGGBB.
constexpr long kGreen = 0x00C000;
constexpr long kYellow = 0xC0C000;

class BlackBox : public testing::Test {
 protected:
  void SetUp() override {
    if (!x_.Available()) GTEST_SKIP() << x_.SkipReason();
  }
  void TearDown() override {
    if (program_ > 0 && !kv::test::WaitForExit(program_, 0)) {
      kill(program_, SIGKILL);
      kv::test::WaitForExit(program_, 5000);
    }
  }

  // Starts the program with environment added. A start-up probe of 0.0.0.0
  // is never sent: by default the program starts offline without asking any
  // name server outside this machine.
  void Start(std::vector<std::string> environment = {"KV_REFERENCE_HOST=0.0.0.0"}) {
    environment.insert(environment.end(),
                       {"DISPLAY=" + x_.Display(), "TEMP=" + temp_.path(), "QT_QPA_PLATFORM=xcb"});
    program_ = kv::test::Spawn(std::string(KV_BINARY_DIR) + "/vantrel", {}, environment);
    ASSERT_GT(program_, 0) << "vantrel did not start";
  }

  // True when the program has a file whose name contains part mapped.
  bool Loaded(const std::string& part) const {
    return kv::test::ReadWholeFile("/proc/" + std::to_string(program_) + "/maps").find(part) !=
           std::string::npos;
  }

  XServer x_;
  kv::test::TempDir temp_{"kv black box"};
  pid_t program_ = -1;
};

TEST_F(BlackBox, StartsNarrowAndTopmostWidensPaintsAVerdictAndQuits) {
  Start();
  const std::string window = x_.FindWindow("KV 3.3.1", 20000);
  ASSERT_FALSE(window.empty()) << "no window captioned \"KV 3.3.1\" appeared";
  EXPECT_NE(x_.Property(window, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE"), std::string::npos)
      << "the main window is not kept on top";

  int width = 0;
  int height = 0;
  ASSERT_TRUE(x_.Geometry(window, &width, &height));
  // ">" widens the window; it is tall enough to be hit with a
  // rough scale.
  const Scale rough{static_cast<double>(width) / kNarrowTwips};
  x_.Click(window, rough.X(2145 + 120), rough.X(435 + 600));
  int wide = 0;
  for (int i = 0; i < 50 && wide <= width; ++i) {
    usleep(100000);
    x_.Geometry(window, &wide, &height);
  }
  ASSERT_GT(wide, width) << "the window did not widen on \">\"";
  const Scale scale{static_cast<double>(wide - width) / (kWideTwips - kNarrowTwips)};
  EXPECT_NEAR(scale.pixelsPerTwip * 1440, 96, 30) << "the widths do not match the two views";

  // "ON" runs a verification at once: the window takes the green
  // or the yellow verdict, depending on what this machine is connected to.
  x_.Click(window, scale.X(15 + 217), scale.X(915 + 180));
  long colour = -1;
  for (int i = 0; i < 50 && colour != kGreen && colour != kYellow; ++i) {
    usleep(100000);
    // The bare strip of window between "Quit" and the black panel under it.
    colour = x_.Pixel(window, scale.X(1000), scale.X(1680));
  }
  EXPECT_TRUE(colour == kGreen || colour == kYellow) << "window colour " << std::hex << colour;

  // "Quit" (wide view) ends the program within a second.
  x_.Click(window, scale.X(10275 + 217), scale.X(2265 + 157));
  EXPECT_TRUE(kv::test::WaitForExit(program_, 1000)) << "vantrel still runs a second after Quit";
}

// Offline, the embedded browser is never made: neither the web engine nor
// the GL driver it draws with is loaded.
TEST_F(BlackBox, OfflineTheWebEngineAndTheGlDriverStayUnloaded) {
  Start();
  ASSERT_FALSE(x_.FindWindow("KV 3.3.1", 20000).empty());
  // A pass of the event loop after the window showed.
  usleep(500000);
  ASSERT_TRUE(Loaded("vantrel")) << "the program's own map cannot be read";
  EXPECT_FALSE(Loaded("WebEngine")) << "the web engine is loaded offline";
  EXPECT_FALSE(Loaded("_dri.so")) << "a GL driver is loaded offline";
  EXPECT_FALSE(Loaded("libGLX_mesa")) << "a GL driver is loaded offline";
}

// A web page on the loopback that answers every request with one page.
class LoopbackPage {
 public:
  explicit LoopbackPage(const std::string& html) : html_(html) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    server_ = std::thread([this] { Serve(); });
  }
  ~LoopbackPage() {
    shutdown(listener_, SHUT_RDWR);  // ends the accept below
    if (server_.joinable()) server_.join();
    if (listener_ >= 0) close(listener_);
  }
  LoopbackPage(const LoopbackPage&) = delete;
  LoopbackPage& operator=(const LoopbackPage&) = delete;

  bool ok() const { return port_ != 0; }
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void Serve() {
    for (;;) {
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      // Browsers open connections ahead of need; one that sends nothing
      // must not hold the others.
      const timeval wait{1, 0};
      setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      char request[4096];
      (void)!read(client, request, sizeof request);
      const std::string answer = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                 std::to_string(html_.size()) + "\r\n\r\n" + html_;
      (void)!write(client, answer.data(), answer.size());
      close(client);
    }
  }

  std::string html_;
  int listener_ = -1;
  int port_ = 0;
  std::thread server_;
};

// True when this process may send echo requests: as root, or in a group
// that datagram ICMP sockets are open to.
bool MaySendEchoRequests() {
  if (geteuid() == 0) return true;
  long low = 1;
  long high = 0;
  std::istringstream(kv::test::ReadWholeFile("/proc/sys/net/ipv4/ping_group_range")) >> low >> high;
  return static_cast<long>(getegid()) >= low && static_cast<long>(getegid()) <= high;
}

// Online (the loopback answers the start-up probe), the embedded browser is
// made and shows the home page in place of the black panel; a build without
// the web engine keeps the black panel there. Both open the home page in the
// default browser, which only happens online.
TEST_F(BlackBox, OnlineTheEmbeddedBrowserShowsTheHomePage) {
  if (!MaySendEchoRequests()) GTEST_SKIP() << "no right to send echo requests here";
  const bool engine = access(KV_BINARY_DIR "/kv-webengine.so", F_OK) == 0;
  const long expected = engine ? 0x00FF00 : 0x000000;
  LoopbackPage page("<html><body style='background:#00ff00'>home</body></html>");
  ASSERT_TRUE(page.ok());
  const kv::test::RecordingXdgOpen defaultBrowser;  // first on PATH for the program
  Start({"KV_REFERENCE_HOST=127.0.0.1", "KV_HOME_PAGE=" + page.Address()});
  ASSERT_FALSE(x_.FindWindow("KV 3.3.1", 20000).empty()) << "no window captioned \"KV 3.3.1\"";
  const Scale scale{96.0 / 1440};
  long colour = -1;
  // The engine starts a process of its own and draws in software: slow.
  // Qt makes the window again when the engine's view comes into it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (colour != expected && std::chrono::steady_clock::now() < deadline) {
    usleep(200000);
    colour = x_.Pixel(x_.FindWindow("KV 3.3.1", 1000), scale.X(1000), scale.X(2100));
  }
  EXPECT_EQ(colour, expected) << "the home page does not show; colour " << std::hex << colour;
  EXPECT_EQ(Loaded("WebEngine"), engine);
  EXPECT_EQ(defaultBrowser.WaitForLines(1), std::vector<std::string>{"1 " + page.Address()});
}

}  // namespace

namespace {

// The program in the client host of test hosts, started as from a desktop:
//
//   client ── target   (a TCP service on the target)
//
// Its display is reached through the file-system socket of the X server,
// which every network namespace sees.
class BlackBoxInTestHosts : public testing::Test {
 protected:
  void SetUp() override {
    if (!x_.Available()) GTEST_SKIP() << x_.SkipReason();
    std::string why;
    if (!Netns::Available(&why)) GTEST_SKIP() << why;
    route_.emplace(net_, 0);
    ASSERT_TRUE(route_->ok()) << route_->error();
  }

  // Starts the program; it probes referenceHost at start-up.
  void StartProgram(const std::string& referenceHost) {
    program_ =
        net_.Spawn("client", {"/usr/bin/env", "DISPLAY=" + x_.Display(), "QT_QPA_PLATFORM=xcb",
                              "TEMP=" + temp_.path(), "KV_REFERENCE_HOST=" + referenceHost,
                              std::string(KV_BINARY_DIR) + "/vantrel"});
    ASSERT_GT(program_, 0) << net_.error();
  }

  // True when window lies above below in the window manager's stacking.
  bool Above(const std::string& window, const std::string& below) const {
    const std::vector<std::string> order = x_.StackingOrder();
    const auto at = std::find(order.begin(), order.end(), window);
    const auto under = std::find(order.begin(), order.end(), below);
    return at != order.end() && under != order.end() && at > under;
  }

  // Clicks OK on the message box titled title and waits until it is gone.
  void Answer(const std::string& box, const std::string& title) {
    int width = 0;
    int height = 0;
    ASSERT_TRUE(x_.Geometry(box, &width, &height));
    // The box's only button, OK, sits in its bottom right corner.
    x_.Click(box, width - 50, height - 25);
    EXPECT_TRUE(x_.WaitUntilGone(title, 5000))
        << "\"" << title << "\" is still up after a click on OK";
  }

  XServer x_;
  Netns net_;
  std::optional<ServedRoute> route_;
  kv::test::TempDir temp_{"kv black box"};
  pid_t program_ = -1;
};

TEST_F(BlackBoxInTestHosts, MappedOnceNarrowAndOnTopFromItsFirstFrame) {
  kv::test::RootEvents events(x_.Display());
  ASSERT_TRUE(events.ok());
  // The reference host drops every echo request: the start-up probe gets no
  // answer and waits for its time-out.
  ASSERT_TRUE(kv::test::SilenceIcmp(net_, "target"));
  StartProgram(route_->Path().targetAddress);
  const std::string window = x_.FindWindow("KV 3.3.1", 20000);
  ASSERT_FALSE(window.empty()) << "no window captioned \"KV 3.3.1\" appeared";
  // The probe's time-out and a pass after it.
  events.Collect(3000);

  const unsigned long id = std::stoul(window);
  EXPECT_EQ(events.MappedWindows(), std::vector<unsigned long>{id})
      << "the program mapped other windows, or made its main window again";
  EXPECT_EQ(events.Count(id, kv::test::WindowEvent::Mapped), 1);
  EXPECT_EQ(events.Count(id, kv::test::WindowEvent::Unmapped), 0);
  EXPECT_EQ(events.Count(id, kv::test::WindowEvent::Destroyed), 0);
  int width = 0;
  int height = 0;
  ASSERT_TRUE(x_.Geometry(window, &width, &height));
  EXPECT_EQ(events.WidthWhenMapped(id), width) << "first mapped at another width than it keeps";
  const Scale scale{96.0 / 1440};
  EXPECT_LT(width, scale.X((kNarrowTwips + kWideTwips) / 2)) << "the window is not narrow";
  EXPECT_NE(x_.Property(window, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE"), std::string::npos)
      << "the main window is not kept on top";
}

TEST_F(BlackBoxInTestHosts, MessageBoxesStandAboveTheTopmostMainWindowAndTakeAClick) {
  std::string why;
  if (!x_.StartWindowManager(&why)) GTEST_SKIP() << why;
  StartProgram("0.0.0.0");
  const std::string main = x_.FindWindow("KV 3.3.1", 20000);
  ASSERT_FALSE(main.empty()) << "no window captioned \"KV 3.3.1\" appeared";
  int width = 0;
  int height = 0;
  ASSERT_TRUE(x_.Geometry(main, &width, &height));
  const Scale scale{static_cast<double>(width) / (kNarrowTwips - 100)};

  // A program named like an intruder's tool holds a connection: "ON" finds
  // it and raises the warning, owned by the main window.
  ASSERT_GT(route_->StartClientProgram("putty.exe"), 0);
  x_.Click(main, scale.X(15 + 217), scale.X(915 + 180));
  const std::string warning = x_.FindWindow("vantrel", 20000);
  ASSERT_FALSE(warning.empty()) << "no warning box appeared";
  EXPECT_EQ(x_.TransientFor(warning), main);
  EXPECT_TRUE(Above(warning, main)) << "the warning is stacked under the main window";
  Answer(warning, "vantrel");

  // ">", "trace", then "save  Log" in the forensic window: its box belongs
  // to the forensic window and still stands above the main window.
  x_.Click(main, scale.X(2145 + 120), scale.X(435 + 600));
  for (int i = 0; i < 50 && x_.Geometry(main, &width, &height) && width < scale.X(kWideTwips / 2);
       ++i) {
    usleep(100000);
  }
  x_.Click(main, scale.X(9840 + 435), scale.X(1365 + 142));
  const std::string forensic = x_.FindWindow("Kelvaro - FORENSIC - Ready for trace", 10000);
  ASSERT_FALSE(forensic.empty()) << "the forensic window did not open";
  // Where the window manager put it, the main window may cover its buttons;
  // the user moves it clear below.
  x_.Move(forensic, 0, 500);
  x_.Click(forensic, scale.X(8235 + 277), scale.X(1290 + 277));
  const std::string saved = x_.FindWindow("Kelvaro", 10000);
  ASSERT_FALSE(saved.empty()) << "no box after \"save  Log\"";
  EXPECT_EQ(x_.TransientFor(saved), forensic);
  EXPECT_TRUE(Above(saved, main)) << "the box is stacked under the main window";
  EXPECT_TRUE(Above(saved, forensic)) << "the box is stacked under the forensic window";
  Answer(saved, "Kelvaro");
}

}  // namespace
