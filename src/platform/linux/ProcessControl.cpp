// Process termination through process file descriptors: a pidfd names one
// process for as long as it is open, so the identity checked before killing is
// the identity killed, even if the identifier is reused meanwhile. Kernels
// without pidfds fall back to kill(2) on the bare identifier.

#include "platform/ProcessControl.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/linux/ProcessControlLinux.h"

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif
#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif

namespace kv::platform {
namespace {

int PidfdOpen(pid_t processId) { return static_cast<int>(syscall(SYS_pidfd_open, processId, 0)); }

int PidfdSendSignal(int pidfd, int signal) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

std::string ProcDirectory(pid_t processId) { return "/proc/" + std::to_string(processId); }

// The name the process table lists the process under: the file name of its
// executable, else (kernel threads, unreadable links) its comm. The kernel
// marks a replaced executable with " (deleted)"; an upgraded program still
// carries its own name.
std::optional<std::string> ReadImageName(pid_t processId) {
  const std::string dir = ProcDirectory(processId);
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink(dir + "/exe", error);
  if (!error && !exe.empty()) {
    std::string name = exe.filename().string();
    constexpr std::string_view kDeleted = " (deleted)";
    if (name.size() > kDeleted.size() && name.ends_with(kDeleted)) {
      name.resize(name.size() - kDeleted.size());
    }
    return name;
  }
  std::ifstream comm(dir + "/comm");
  std::string name;
  if (std::getline(comm, name)) return name;
  return std::nullopt;
}

// A pidfd polls readable once its process has exited (a zombie included).
bool HasExited(int pidfd) {
  pollfd entry{pidfd, POLLIN, 0};
  return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

// State letter of /proc/PID/stat, after the command in parentheses (which may
// itself hold spaces and parentheses).
bool IsZombie(pid_t processId) {
  std::ifstream stat(ProcDirectory(processId) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;  // gone already
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

class PidfdHandle : public ProcessHandle {
 public:
  PidfdHandle(pid_t processId, int pidfd) : processId_(processId), pidfd_(pidfd) {}
  ~PidfdHandle() override { close(pidfd_); }
  PidfdHandle(const PidfdHandle&) = delete;
  PidfdHandle& operator=(const PidfdHandle&) = delete;

  std::optional<std::string> ImageName() override {
    // /proc is looked up by identifier. Only while our process is still alive
    // is that identifier surely its own, so the check comes after the read.
    std::optional<std::string> name = ReadImageName(processId_);
    if (HasExited(pidfd_)) return std::nullopt;
    return name;
  }

  bool Terminate() override { return PidfdSendSignal(pidfd_, SIGKILL) == 0; }

 private:
  pid_t processId_;
  int pidfd_;
};

class SignalHandle : public ProcessHandle {
 public:
  explicit SignalHandle(pid_t processId) : processId_(processId) {}
  std::optional<std::string> ImageName() override { return ReadImageName(processId_); }
  bool Terminate() override { return kill(processId_, SIGKILL) == 0; }

 private:
  pid_t processId_;
};

// Opening asks for the right to terminate, as a terminate-only open does
// elsewhere: signal 0 checks permission and existence without sending
// anything. A process that has already exited cannot be opened either.
class LinuxProcessControl : public ProcessControl {
 public:
  explicit LinuxProcessControl(bool usePidfd) : usePidfd_(usePidfd) {}

  std::unique_ptr<ProcessHandle> Open(int32_t processId) override {
    // 0 and negative identifiers name process groups to kill(2), never one
    // process.
    if (processId <= 0) return nullptr;
    if (usePidfd_) {
      const int pidfd = PidfdOpen(processId);
      if (pidfd >= 0) {
        if (PidfdSendSignal(pidfd, 0) != 0 || HasExited(pidfd)) {
          close(pidfd);
          return nullptr;
        }
        return std::make_unique<PidfdHandle>(processId, pidfd);
      }
      if (errno != ENOSYS) return nullptr;
      usePidfd_ = false;
    }
    if (kill(processId, 0) != 0 || IsZombie(processId)) return nullptr;
    return std::make_unique<SignalHandle>(processId);
  }

 private:
  bool usePidfd_;
};

}  // namespace

std::unique_ptr<ProcessControl> MakeProcessControl() {
  return std::make_unique<LinuxProcessControl>(true);
}

std::unique_ptr<ProcessControl> MakeSignalProcessControl() {
  return std::make_unique<LinuxProcessControl>(false);
}

}  // namespace kv::platform
