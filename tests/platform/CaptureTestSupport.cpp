#include "platform/CaptureTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace kv::test {
namespace {

constexpr int kTimeoutMs = 10000;
constexpr uid_t kNobody = 65534;

bool WaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  int n;
  do {
    n = poll(&p, 1, kTimeoutMs);
  } while (n < 0 && errno == EINTR);
  return n == 1;
}

sockaddr_storage LoopbackAddress(bool ipv6, uint16_t port, socklen_t* length) {
  sockaddr_storage storage{};
  if (ipv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    a->sin6_port = htons(port);
    *length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a->sin_port = htons(port);
    *length = sizeof *a;
  }
  return storage;
}

// The child's part of ConnectedChildren; only async-signal-safe calls.
[[noreturn]] void ConnectAndSleep(const std::vector<sockaddr_storage>& targets,
                                  const std::vector<socklen_t>& lengths) {
  // Drop everything inherited (listeners, other children's accepted ends),
  // so each socket has exactly one owner.
  close_range(3, UINT_MAX, 0);
  const pid_t self = getpid();
  for (size_t i = 0; i < targets.size(); ++i) {
    const int fd = socket(targets[i].ss_family, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&targets[i]), lengths[i]) != 0 ||
        write(fd, &self, sizeof self) != sizeof self) {
      _exit(1);
    }
  }
  for (;;) pause();
}

}  // namespace

std::string CaptureHelper() { return std::string(KV_BINARY_DIR) + "/vantrel-netstat"; }

bool CanRunAsNobody() { return geteuid() == 0; }

ProgramRun RunProgram(const std::vector<std::string>& argv, bool asNobody) {
  ProgramRun run;
  std::vector<char*> args;
  std::vector<std::string> copy = argv;
  for (std::string& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return run;
  }
  const bool dropUser = asNobody && CanRunAsNobody();
  const pid_t pid = fork();
  if (pid == 0) {
    // The events helper runs until its input ends: the test's own input may
    // never end (a terminal), so the program gets an empty one.
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing < 0 || dup2(nothing, 0) < 0) _exit(125);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (dropUser && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(126);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.exitCode = WEXITSTATUS(status);
  }
  return run;
}

std::string SocketEndpoint(int fd, bool peer) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  const int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length)
                      : getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
  if (rc != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (storage.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&storage);
    inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(a->sin6_port));
  }
  const auto* a = reinterpret_cast<const sockaddr_in*>(&storage);
  inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(a->sin_port));
}

Listener::Listener(bool ipv6) : ipv6_(ipv6) {
  fd_ = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t length = 0;
  const sockaddr_storage address = LoopbackAddress(ipv6, 0, &length);
  if (fd_ >= 0 && (bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
                   listen(fd_, 1024) != 0)) {
    close(fd_);
    fd_ = -1;
  }
}

Listener::~Listener() {
  if (fd_ >= 0) close(fd_);
}

std::string Listener::Endpoint() const { return SocketEndpoint(fd_, false); }

int Listener::Accept(std::string* peer) const {
  if (!WaitReadable(fd_)) return -1;
  const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0 && peer) *peer = SocketEndpoint(fd, true);
  return fd;
}

ConnectedChildren::ConnectedChildren(const std::vector<const Listener*>& listeners, int count) {
  std::vector<sockaddr_storage> targets;
  std::vector<socklen_t> lengths;
  for (const Listener* listener : listeners) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    getsockname(listener->fd(), reinterpret_cast<sockaddr*>(&address), &length);
    targets.push_back(address);
    lengths.push_back(length);
  }
  for (int i = 0; i < count && ok_; ++i) {
    const pid_t pid = fork();
    if (pid < 0) {
      ok_ = false;
      break;
    }
    if (pid == 0) ConnectAndSleep(targets, lengths);
    pids_.push_back(pid);
    for (const Listener* listener : listeners) {
      Connection c;
      const int fd = listener->Accept(&c.childEndpoint);
      pid_t told = 0;
      if (fd < 0) {
        ok_ = false;
        break;
      }
      accepted_.push_back(fd);
      if (!WaitReadable(fd) || read(fd, &told, sizeof told) != sizeof told) {
        ok_ = false;
        break;
      }
      c.listenerEndpoint = listener->Endpoint();
      c.childPid = told;
      ok_ = ok_ && told == pid;
      connections_.push_back(c);
    }
  }
}

ConnectedChildren::~ConnectedChildren() {
  for (pid_t pid : pids_) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  for (int fd : accepted_) close(fd);
}

}  // namespace kv::test
