/*
 * Runs the trust tests' programs and the whole application inside the client host of a two-host
 * network namespace chain, with the server holding every connection on its port. SetUp builds the
 * chain and starts the holding services, and the Start* methods then launch copies of the shell or
 * the test client, as root or as a TestUser. RunApplication sets TEMP and HOME in the environment,
 * moves into the client with InClient, mounts what the run asks for, and only then takes the
 * user's identity and starts the application. PaintWatch records every palette change of a window,
 * so a test can tell whether a verdict colour ever appeared.
 */
#include "TrustFixture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "UserGestures.h"
#include "support/Controls.h"
#include "support/EtcOverlay.h"
#include "support/TcpService.h"
#include "support/TmpOverlay.h"
#include "support/XServer.h"
#include "ui/FindControl.h"

using kv::ui::FindControl;

extern char** environ;

namespace kv::test {
namespace {

namespace fs = std::filesystem;

// The client's own listening service, so every capture holds at least one TCP line.
constexpr int kClientServicePort = 8080;

}  // namespace

PaintWatch::PaintWatch(QWidget* window) : window_(window) { window_->installEventFilter(this); }

PaintWatch::~PaintWatch() { window_->removeEventFilter(this); }

bool PaintWatch::EverPainted(uint32_t design) const {
  // The design constant goes through Design before comparing, so callers pass the 0x00BBGGRR
  // values rather than a QColor.
  return std::find(painted_.begin(), painted_.end(), Design(design)) != painted_.end();
}

bool PaintWatch::eventFilter(QObject* watched, QEvent* event) {
  // Only palette changes of the watched window count; events to other objects are ignored.
  if (watched == window_ && event->type() == QEvent::PaletteChange) {
    painted_.push_back(Colour(window_));
  }
  // Never consumes the event, so the window still handles it as usual.
  return false;
}

void TrustTest::SetUp() {
  std::string why;
  if (!Netns::Available(&why)) GTEST_SKIP() << why;
  const std::vector<Netns::Link> links = net_.Chain({"client", "server"});
  // A hosts file of its own gives the client a mount namespace of its own,
  // where a test may mount what it needs without the machine seeing it.
  net_.SetHosts("client", "127.0.0.1 localhost\n");
  // As on a desktop, where every user may send echo requests: the start-up
  // probe of an ordinary user then needs no rights.
  net_.Sysctl("client", "net.ipv4.ping_group_range", "0 2147483647");
  ASSERT_TRUE(net_.ok()) << net_.error();
  // The first link's B end is taken as the server's address as seen from the client.
  server_ = links[0].addressB;
  service_ = server_ + ":" + std::to_string(kServicePort);
  ASSERT_GT(StartHoldingService(net_, "server", kServicePort), 0) << net_.error();
  ASSERT_GT(StartHoldingService(net_, "client", kClientServicePort), 0) << net_.error();
  // Mode 0755 on the directory, so that a test user who is not its owner can reach and run the
  // copies inside it.
  fs::permissions(programs_.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
}

std::string TrustTest::ProgramNamed(const std::string& name) {
  const std::string program = programs_.File(name);
  // The copy overwrites an existing one, so asking again for the same name replaces it.
  fs::copy_file(fs::canonical("/bin/bash"), program, fs::copy_options::overwrite_existing);
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  return program;
}

std::string TrustTest::HoldConnection() const {
  // Opens a TCP stream on descriptor 3, or exits with 1 if the connection fails. The read then
  // blocks for as long as the server holds the connection without sending a line.
  return "exec 3<>/dev/tcp/" + server_ + "/" + std::to_string(kServicePort) +
         " || exit 1; read -r -u 3";
}

std::string TrustTest::ClientNamed(const std::string& name) {
  const std::string program = ProgramNamed(name);
  // ProgramNamed supplies the path. The test client's bytes then replace the shell copy at that
  // path.
  std::filesystem::copy_file(KV_BINARY_DIR "/kv-test-client", program,
                             std::filesystem::copy_options::overwrite_existing);
  return program;
}

pid_t TrustTest::StartClient(const std::string& host, const std::string& program,
                             const std::vector<std::string>& mode, const TestUser* user) {
  // With mode {"x"}, argv becomes {program, server_, "7777", "x"}.
  std::vector<std::string> argv{program, server_, std::to_string(kServicePort)};
  argv.insert(argv.end(), mode.begin(), mode.end());
  return net_.Spawn(host, user != nullptr ? user->Command(argv) : argv);
}

std::string TrustTest::HelperCopy(const std::string& name, const std::string& capabilities) {
  const std::string helper = helpers_.File(name);
  std::filesystem::copy_file(KV_BINARY_DIR "/" + name, helper,
                             std::filesystem::copy_options::overwrite_existing);
  // The permissions go on the helpers directory, not the file, so that every user can reach the
  // copy.
  std::filesystem::permissions(helpers_.path(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec);
  // With empty capabilities, setcap is not run at all.
  if (capabilities.empty()) return helper;
  int status = -1;
  const std::string output =
      RunCommand("setcap " + capabilities + " " + ShellQuote(helper) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << "setcap: " << output;
  return status == 0 ? helper : "";
}

pid_t TrustTest::StartConnected(const std::string& program, const TestUser* user) {
  const std::vector<std::string> argv{program, "-c", HoldConnection()};
  return net_.Spawn("client", user != nullptr ? user->Command(argv) : argv);
}

pid_t TrustTest::StartFileless(const std::string& memfdName) {
  // Everything the child needs is made before the fork: it may not touch
  // the heap.
  const std::string shell = fs::canonical("/bin/bash").string();
  const std::string script = HoldConnection();
  const char* argv[] = {memfdName.c_str(), "-c", script.c_str(), nullptr};
  return net_.Fork("client", [&] {
    const int image = memfd_create(memfdName.c_str(), MFD_CLOEXEC);
    const int source = open(shell.c_str(), O_RDONLY | O_CLOEXEC);
    // The lambda returns 126 when the memory image cannot be set up, and 127 only if fexecve
    // itself returns.
    if (image < 0 || source < 0) return 126;
    char buffer[65536];
    ssize_t n = 0;
    // Copies the shell into the memory file in 64 KiB chunks; a short write gives up with 126.
    while ((n = read(source, buffer, sizeof buffer)) > 0) {
      if (write(image, buffer, static_cast<size_t>(n)) != n) return 126;
    }
    fexecve(image, const_cast<char* const*>(argv), environ);
    return 127;
  });
}

bool TrustTest::InClient(const std::function<void()>& fn) {
  return RunApplicationIn(net_, "client", fn);
}

bool TrustTest::RunApplication(const AppRun& run, const std::function<void(LiveApplication&)>& fn) {
  std::optional<TempDir> fresh;
  std::optional<std::string> temp = run.temp;
  // Without an explicit TEMP, root gets a fresh directory that lives until this call returns. A
  // user gets TEMP unset (nullptr), so the files go to the user's private directory.
  if (!temp && run.user == nullptr) temp = fresh.emplace("kv trust temp").path();
  const ScopedEnvironment tempVariable("TEMP", temp ? temp->c_str() : nullptr);
  std::optional<ScopedEnvironment> home;
  std::optional<ScopedEnvironment> cache;
  if (run.user != nullptr) {
    home.emplace("HOME", run.user->Home().c_str());
    // With XDG_CACHE_HOME unset, the XDG rule makes the cache fall back to HOME/.cache.
    cache.emplace("XDG_CACHE_HOME", nullptr);
  }
  return InClient([&] {
    std::optional<TmpOverlay> tmp;
    if (run.tmp) {
      // The mounts come before AsUser is taken. Because of declaration order, AsUser is also
      // released before the overlays are undone.
      ASSERT_TRUE(tmp.emplace(*run.tmp).ok()) << tmp->error();
    }
    std::optional<EtcOverlay> etc;
    if (run.etc) {
      ASSERT_TRUE(etc.emplace(*run.etc).ok()) << etc->error();
    }
    if (run.proc) {
      ASSERT_EQ(mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, run.proc->c_str()),
                0)
          << "cannot mount /proc with " << *run.proc << ": " << strerror(errno);
    }
    std::optional<AsUser> as;
    if (run.user != nullptr) {
      ASSERT_TRUE(as.emplace(*run.user).ok());
    }
    LiveApplication live(run.options);
    live.App().Start();
    fn(live);
    // The watch stopped and its last capture over, so no helper is killed
    // half-way through its write when the application goes.
    FindControl<QTimer>(live.Main(), kWatchTimer)->stop();
    // Waits up to 15 s after stopping the timer, so a capture already running can finish before
    // the application is destroyed.
    EXPECT_TRUE(WaitUntil([&] { return !live.Captures().Running(); }, 15000));
  });
}

}  // namespace kv::test
