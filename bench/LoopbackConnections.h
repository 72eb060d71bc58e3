#pragma once
// Established loopback TCP connections for the benchmarks, so that `ss -tanp`
// and the capture helper have a table of a chosen size to list, with owners.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace kv::bench {

inline bool ReadAll(int fd, void* data, size_t size) {
  return read(fd, data, size) == static_cast<ssize_t>(size);
}

// Established loopback connections: the accepted ends in this process, the
// connecting ends in a child process, so neither needs more than one
// descriptor per connection. Every socket is closed on exec, so the programs
// measured do not inherit (and then find in their own descriptor table) the
// connections.
class LoopbackConnections {
 public:
  LoopbackConnections() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int toChild[2];
    int fromChild[2];
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 4096) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
      perror("listener");
      return;
    }
    child_ = fork();
    if (child_ == 0) {
      close(toChild[1]);
      close(fromChild[0]);
      close(listener_);
      RunClients(address, toChild[0], fromChild[1]);
    }
    close(toChild[0]);
    close(fromChild[1]);
    toChild_ = toChild[1];
    fromChild_ = fromChild[0];
  }

  ~LoopbackConnections() {
    if (child_ > 0) {
      close(toChild_);  // the child ends when its command pipe closes
      close(fromChild_);
      waitpid(child_, nullptr, 0);
    }
    for (int fd : accepted_) close(fd);
    if (listener_ >= 0) close(listener_);
  }

  bool ok() const { return child_ > 0; }
  size_t connections() const { return accepted_.size(); }

  // Asks the child for count connections in all and accepts them. The
  // child's answer (how many it holds) may come before the last accept; a
  // child that could not connect them all ends the wait early.
  bool GrowTo(size_t count) {
    if (write(toChild_, &count, sizeof count) != sizeof count) return false;
    size_t held = 0;
    bool answered = false;
    while (!answered || accepted_.size() < held) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {fromChild_, POLLIN, 0}};
      if (poll(fds, answered ? 1 : 2, 10000) <= 0) {
        fprintf(stderr, "connections stalled at %zu\n", accepted_.size());
        return false;
      }
      if (!answered && fds[1].revents != 0) {
        if (!ReadAll(fromChild_, &held, sizeof held)) return false;
        answered = true;
      }
      if (fds[0].revents != 0) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
          perror("accept");
          return false;
        }
        accepted_.push_back(fd);
      }
    }
    return held == count;
  }

 private:
  // The child: on each count read from commands, connects until it holds
  // that many connections and reports how many it holds.
  [[noreturn]] static void RunClients(const sockaddr_in& address, int commands, int replies) {
    // Only system calls here: the parent may have threads. The connections
    // are never closed, so counting them is enough to hold them.
    size_t held = 0;
    size_t count = 0;
    while (ReadAll(commands, &count, sizeof count)) {
      while (held < count) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 ||
            connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
          break;
        }
        ++held;
      }
      if (write(replies, &held, sizeof held) != sizeof held) break;
    }
    _exit(0);
  }

  int listener_ = -1;
  pid_t child_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::vector<int> accepted_;
};

}  // namespace kv::bench
