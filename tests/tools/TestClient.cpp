// kv-test-client: a program that holds a TCP connection the way an intruder's
// tool hides one, for the tests of what the capture sees. Copied under the
// name a test needs (putty.exe, ...).
//
//   kv-test-client HOST PORT hold          holds the connection
//   kv-test-client HOST PORT half-close    shuts its sending half, keeps reading
//   kv-test-client HOST PORT rename NAME   calls itself NAME (prctl), holds it
//   kv-test-client HOST PORT park          sends the socket into a local
//                                          socket's queue and closes its own
//                                          descriptor: no process holds it
//   kv-test-client HOST PORT fork          a forked child (no exec) connects,
//                                          closes at once and ends; the
//                                          parent writes "child PID" and ends
//   kv-test-client HOST PORT beacon N HOLD GAP
//                                          connects N times, holds each
//                                          connection HOLD ms (a refused one
//                                          is no failure), waits GAP ms after
//                                          each; writes "done" and ends
//   kv-test-client HOST PORT fork-on-signal
//                                          writes "ready", waits for SIGUSR1,
//                                          then does as fork
//   kv-test-client HOST PORT forks N       forks N children that end at once
//                                          (no connection); writes "done"
//   kv-test-client HOST PORT exec-on-signal PROGRAM ARGS...
//                                          holds the connection, writes
//                                          "ready", waits for SIGUSR1, then
//                                          runs PROGRAM ARGS in its place
//                                          (same process, connection kept)
//
// Except with fork, it writes "ready" on standard output once the connection
// is as asked, then waits until killed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Fail(const char* what) {
  fprintf(stderr, "kv-test-client: %s: %s\n", what, strerror(errno));
  return 1;
}

// Puts fd in flight on a local socket pair whose far end is never read, and
// closes it here: only the message in the queue refers to the socket.
bool Park(int fd) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_DGRAM, 0, pair) != 0) return false;
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  return sendmsg(pair[0], &message, 0) == 1 && close(fd) == 0;
}

// A process whose image is its parent's, gone as soon as it connected.
int ConnectFromChild(const sockaddr_in& remote) {
  const pid_t child = fork();
  if (child < 0) return Fail("fork");
  if (child == 0) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const bool connected =
        fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0;
    _exit(connected ? 0 : 1);
  }
  printf("child %d\n", static_cast<int>(child));
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "kv-test-client: the child could not connect\n");
    return 1;
  }
  return 0;
}

void SleepMs(long ms) {
  timespec wait{ms / 1000, (ms % 1000) * 1000000};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// What remote-access implants do: call home briefly, again and again.
int Beacon(const sockaddr_in& remote, int count, long holdMs, long gapMs) {
  for (int i = 0; i < count; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return Fail("socket");
    if (connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
      SleepMs(holdMs);
    } else if (errno != ECONNREFUSED) {
      return Fail("connect");
    }
    close(fd);
    SleepMs(gapMs);
  }
  printf("done\n");
  return 0;
}

// Many short-lived processes one after the other, as one would start them
// to crowd other processes' records out of a table of fixed size.
int Forks(int count) {
  for (int i = 0; i < count; ++i) {
    const pid_t child = fork();
    if (child < 0) return Fail("fork");
    if (child == 0) _exit(0);
    if (waitpid(child, nullptr, 0) != child) return Fail("waitpid");
  }
  printf("done\n");
  return 0;
}

volatile sig_atomic_t signalled = 0;

void OnSignal(int) { signalled = 1; }

// Writes "ready" and returns once SIGUSR1 came. Once it has a handler
// (SigCgt in /proc/PID/status shows it), the client waits for it.
bool WaitForSignal() {
  sigset_t wanted, others;
  sigemptyset(&wanted);
  sigaddset(&wanted, SIGUSR1);
  if (sigprocmask(SIG_BLOCK, &wanted, &others) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  if (sigaction(SIGUSR1, &action, nullptr) != 0) return false;
  printf("ready\n");
  fflush(stdout);
  while (signalled == 0) sigsuspend(&others);
  return sigprocmask(SIG_SETMASK, &others, nullptr) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr,
            "usage: kv-test-client HOST PORT hold|half-close|rename NAME|park|fork|beacon N HOLD "
            "GAP|fork-on-signal|forks N|exec-on-signal PROGRAM ARGS...\n");
    return 2;
  }
  const std::string mode = argv[3];
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
  if (inet_pton(AF_INET, argv[1], &remote.sin_addr) != 1) return Fail("address");
  if (mode == "fork") return ConnectFromChild(remote);
  if (mode == "fork-on-signal") {
    return WaitForSignal() ? ConnectFromChild(remote) : Fail("signal");
  }
  if (mode == "forks" && argc == 5) return Forks(std::atoi(argv[4]));
  if (mode == "beacon" && argc == 7) {
    return Beacon(remote, std::atoi(argv[4]), std::atol(argv[5]), std::atol(argv[6]));
  }
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    return Fail("connect");
  }
  if (mode == "half-close") {
    if (shutdown(fd, SHUT_WR) != 0) return Fail("shutdown");
  } else if (mode == "rename" && argc == 5) {
    if (prctl(PR_SET_NAME, argv[4]) != 0) return Fail("prctl");
  } else if (mode == "park") {
    if (!Park(fd)) return Fail("park");
  } else if (mode == "exec-on-signal" && argc >= 5) {
    if (!WaitForSignal()) return Fail("signal");
    execv(argv[4], argv + 4);
    return Fail("exec");
  } else if (mode != "hold") {
    fprintf(stderr, "kv-test-client: unknown mode %s\n", mode.c_str());
    return 2;
  }
  printf("ready\n");
  fflush(stdout);
  for (;;) pause();
}
