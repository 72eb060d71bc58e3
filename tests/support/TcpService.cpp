#include "support/TcpService.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kv::test {

int ListenTcp(in_addr_t address, int port) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(port));
  local.sin_addr.s_addr = address;
  const int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      listen(listener, 64) != 0) {
    if (listener >= 0) close(listener);
    return -1;
  }
  return listener;
}

namespace {

// Starts, in the host, a child that listens on port and runs serve on the
// listener; returns once it listens. serve runs in a fork of a test that may
// have threads: plain system calls only.
pid_t StartService(Netns& net, const std::string& label, int port, void (*serve)(int listener)) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return -1;
  const pid_t service = net.Fork(label, [&] {
    const int listener = ListenTcp(INADDR_ANY, port);
    if (listener < 0) return 1;
    (void)!write(ready[1], "r", 1);
    serve(listener);
    return 0;
  });
  close(ready[1]);
  char byte = 0;
  const bool serving = service > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (!serving && service > 0) net.Stop(service);
  return serving ? service : -1;
}

void Hold(int listener) {
  for (;;) accept(listener, nullptr, nullptr);
}

void CloseAfterClients(int listener) {
  constexpr int kMost = 256;
  pollfd fds[kMost] = {{listener, POLLIN, 0}};
  int used = 1;
  for (;;) {
    if (poll(fds, static_cast<nfds_t>(used), -1) < 0) continue;
    for (int i = used - 1; i >= 1; --i) {
      char data[256];
      if (fds[i].revents != 0 && read(fds[i].fd, data, sizeof data) <= 0) {
        close(fds[i].fd);
        fds[i] = fds[--used];
      }
    }
    if ((fds[0].revents & POLLIN) != 0) {
      const int accepted = accept(listener, nullptr, nullptr);
      if (accepted >= 0 && used < kMost) fds[used++] = {accepted, POLLIN, 0};
    }
  }
}

}  // namespace

pid_t StartHoldingService(Netns& net, const std::string& label, int port) {
  return StartService(net, label, port, Hold);
}

pid_t StartClosingService(Netns& net, const std::string& label, int port) {
  return StartService(net, label, port, CloseAfterClients);
}

bool HasEnded(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

}  // namespace kv::test
