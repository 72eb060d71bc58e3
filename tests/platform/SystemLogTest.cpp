// The system log as a real daemon receives it. Each test runs in a child
// with a mount namespace of its own (root only), where the log's sockets
// are the test's: rsyslogd binding its own /dev/log for syslog, and a
// socket of the test's in journald's place for the native protocol.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/LogEntry.h"
#include "platform/SystemLog.h"
#include "support/InChild.h"
#include "support/TempDir.h"

namespace kv::platform {
namespace {

using test::InChild;

core::JournalRecord Intruder() {
  core::JournalRecord r;
  r.program = "nc.exe \"quoted\"";
  r.path = "/tmp/.hidden/nc.exe";
  r.sha256 = std::string(64, 'f');
  r.pid = 4321;
  r.processStart = 99;
  r.user = "mallory";
  r.remoteAddress = "198.51.100.66";
  r.remotePort = 4444;
  r.localPort = 50123;
  return r;
}

// A mount namespace of the child's own, with tmpfs over dir.
std::string PrivateMounts() {
  if (geteuid() != 0) return "skip: needs root for a mount namespace of its own";
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return "skip: no mount namespace here";
  }
  return {};
}

bool WaitFor(const std::function<bool()>& ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool IsSocket(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISSOCK(info.st_mode);
}

// A fresh /dev of the child's own, with the devices a daemon needs bound
// back from the real one, and no /run/systemd/journal: no log at all yet.
std::string EmptyLogPlaces(const std::string& stage) {
  mkdir((stage + "/dev").c_str(), 0755);
  if (mount("/dev", (stage + "/dev").c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
      mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) {
    return "cannot mount a /dev of its own";
  }
  for (const char* device : {"null", "zero", "random", "urandom"}) {
    const std::string path = std::string("/dev/") + device;
    std::ofstream(path).close();
    mount((stage + path).c_str(), path.c_str(), nullptr, MS_BIND, nullptr);
  }
  if (access("/run/systemd/journal", F_OK) == 0 &&
      mount("tmpfs", "/run/systemd/journal", "tmpfs", 0, "mode=0755") != 0) {
    return "cannot hide journald";
  }
  return {};
}

TEST(SystemLog, GoesToSyslogWithItsFieldsWhereNoJournaldRuns) {
  if (access("/usr/sbin/rsyslogd", X_OK) != 0)
    GTEST_SKIP() << "no rsyslogd (Debian package rsyslog)";
  test::TempDir dir("kv syslog");
  const std::string stage = dir.path();
  const std::string failure = InChild([stage] {
    if (std::string why = PrivateMounts(); !why.empty()) return why;
    if (std::string why = EmptyLogPlaces(stage); !why.empty()) return why;
    // Nobody listens yet: that is a failure, not a silent loss.
    const Status unheard = WriteSystemLog(core::RedAlertEntry(Intruder()));
    if (unheard) return std::string("written with no log daemon running");
    const std::string messages = stage + "/messages";
    std::ofstream(stage + "/rsyslog.conf")
        << "global(workDirectory=\"" << stage << "\")\n"
        << "module(load=\"imuxsock\" SysSock.Name=\"/dev/log\")\n"
        << "*.* action(type=\"omfile\" file=\"" << messages << "\")\n";
    const pid_t daemon = fork();
    if (daemon == 0) {
      execl("/usr/sbin/rsyslogd", "rsyslogd", "-n", "-f", (stage + "/rsyslog.conf").c_str(), "-i",
            (stage + "/rsyslogd.pid").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::string result;
    if (!WaitFor([] { return IsSocket("/dev/log"); })) {
      result = "rsyslogd made no /dev/log";
    } else if (const Status written = WriteSystemLog(core::RedAlertEntry(Intruder())); !written) {
      result = "not written: " + written.text();
    } else {
      std::string line;
      const bool arrived = WaitFor([&] {
        std::ifstream in(messages);
        for (std::string read; std::getline(in, read);) {
          if (read.find("kelvaro[") != std::string::npos) line = read;
        }
        return !line.empty();
      });
      if (!arrived) {
        result = "nothing arrived in the log";
      } else {
        for (const char* expected :
             {"intruder tool nc.exe \"quoted\" connected to 198.51.100.66:4444",
              "KELVARO_PROGRAM=\"nc.exe \\\"quoted\\\"\"", "KELVARO_PATH=\"/tmp/.hidden/nc.exe\"",
              "KELVARO_PID=\"4321\"", "KELVARO_EVENT=\"red-alert\""}) {
          if (line.find(expected) == std::string::npos)
            result += std::string("no ") + expected + " in: " + line + "\n";
        }
      }
    }
    kill(daemon, SIGTERM);
    waitpid(daemon, nullptr, 0);
    return result;
  });
  if (failure.rfind("skip: ", 0) == 0) GTEST_SKIP() << failure.substr(6);
  EXPECT_EQ(failure, "");
}

TEST(SystemLog, GoesToJournaldAsFieldsWhereItRuns) {
  test::TempDir dir("kv journald");
  const std::string stage = dir.path();
  const std::string failure = InChild([stage] {
    if (std::string why = PrivateMounts(); !why.empty()) return why;
    // journald's socket, in a /run of the child's own, is the test's.
    if (mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0)
      return std::string("cannot mount /run");
    mkdir("/run/systemd", 0755);
    mkdir("/run/systemd/journal", 0755);
    const int server = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/run/systemd/journal/socket");
    if (bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      return std::string("cannot bind journald's socket");
    }
    const Status written = WriteSystemLog(core::FirstContactEntry(Intruder()));
    if (!written) return "not written: " + written.text();
    timeval wait{5, 0};
    setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string datagram(65536, '\0');
    const ssize_t got = recv(server, datagram.data(), datagram.size(), 0);
    if (got <= 0) return std::string("nothing arrived at journald's socket");
    datagram.resize(static_cast<size_t>(got));
    std::string result;
    for (const char* expected :
         {"MESSAGE=nc.exe \"quoted\" connected to 198.51.100.66:4444 for the first time\n",
          "PRIORITY=5\n", "SYSLOG_IDENTIFIER=kelvaro\n", "KELVARO_PROGRAM=nc.exe \"quoted\"\n",
          "KELVARO_REMOTE_PORT=4444\n", "KELVARO_EVENT=first-contact\n"}) {
      if (datagram.find(expected) == std::string::npos) result += std::string("no ") + expected;
    }
    return result.empty() ? result : result + " in: " + datagram;
  });
  if (failure.rfind("skip: ", 0) == 0) GTEST_SKIP() << failure.substr(6);
  EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace kv::platform
