#pragma once
// Connection attempts at a steady rate from one test host to another where
// nothing listens: the far end answers each SYN with a reset, so every
// attempt is one connect and one refusal to whoever follows the kernel's
// connections. A refused socket gives its local port back at once (no
// TIME_WAIT), and the attempts go to many ports of the far host all the
// same, so no local port is ever short.
//
// The attempts are made by forked processes in the host, each with
// non-blocking connects paced by the clock: an attempt falls due every
// 1/rate seconds, and a process that was held catches up at most kBurstMs
// worth at once. A socket is closed kHoldMs after its connect, refused by
// then or not: closed while still waiting, it is refused all the same.
// Made() counts what was made; the processes are only reaped by Wait(), so
// their processor time reaches this process's children's account no
// earlier.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "support/Netns.h"

namespace kv::bench {

class RefusedAttempts {
 public:
  static constexpr int kMostProcesses = 16;

  RefusedAttempts(test::Netns& net, std::string host, const std::string& target)
      : net_(net), host_(std::move(host)) {
    target_.sin_family = AF_INET;
    inet_pton(AF_INET, target.c_str(), &target_.sin_addr);
    void* shared =
        mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    counts_ = shared == MAP_FAILED ? nullptr : new (shared) Counts{};
  }
  ~RefusedAttempts() {
    for (const pid_t pid : processes_) net_.Stop(pid);
    if (counts_ != nullptr) munmap(counts_, sizeof(Counts));
  }
  RefusedAttempts(const RefusedAttempts&) = delete;
  RefusedAttempts& operator=(const RefusedAttempts&) = delete;

  // perSecond attempts a second in all, for seconds, from processes
  // processes. False (see the Netns's error) when one could not start.
  bool Start(double perSecond, double seconds, int processes) {
    if (counts_ == nullptr || processes < 1 || processes > kMostProcesses) return false;
    for (auto& made : counts_->made) made.store(0);
    for (int i = 0; i < processes; ++i) {
      const Pace pace{perSecond / processes, seconds,
                      static_cast<uint16_t>(kFirstPort + i * kPortsEach)};
      std::atomic<uint64_t>* made = &counts_->made[i];
      const pid_t pid = net_.Fork(host_, [this, pace, made] { return Attempt(pace, made); });
      if (pid < 0) return false;
      processes_.push_back(pid);
    }
    return true;
  }

  // True while a process still makes attempts.
  bool Running() const {
    for (const pid_t pid : processes_) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == 0) {
        return true;
      }
    }
    return false;
  }

  // Attempts made so far, by every process.
  uint64_t Made() const {
    uint64_t total = 0;
    for (const auto& made : counts_->made) total += made.load();
    return total;
  }

  // Waits for the processes to end and reaps them; the attempts made.
  uint64_t Wait() {
    for (const pid_t pid : processes_) net_.Wait(pid);
    processes_.clear();
    return Made();
  }

 private:
  static constexpr int kHoldMs = 20;
  static constexpr int kBurstMs = 20;
  static constexpr uint16_t kFirstPort = 20000;
  static constexpr uint16_t kPortsEach = 2000;

  struct Counts {
    std::atomic<uint64_t> made[kMostProcesses];
  };
  struct Pace {
    double perSecond;
    double seconds;
    uint16_t firstPort;
  };

  static double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  }

  // One process's attempts. It is a fork of a process that may have other
  // threads: system calls only, nothing from the heap.
  int Attempt(const Pace& pace, std::atomic<uint64_t>* made) const {
    constexpr int kRing = 8192;
    static int open[kRing];
    static double openedAt[kRing];
    int oldest = 0;
    int next = 0;
    const auto closeOldest = [&] {
      close(open[oldest]);
      oldest = (oldest + 1) % kRing;
    };
    sockaddr_in target = target_;
    const double start = Now();
    uint64_t count = 0;
    for (double now = start; now - start < pace.seconds; now = Now()) {
      const auto due = static_cast<uint64_t>((now - start) * pace.perSecond);
      const auto most = static_cast<uint64_t>(pace.perSecond * kBurstMs / 1000) + 1;
      if (due > count + most) count = due - most;  // what was missed is not made up at once
      for (; count < due; ++count) {
        if ((next + 1) % kRing == oldest) closeOldest();
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return 1;
        target.sin_port = htons(static_cast<uint16_t>(pace.firstPort + count % kPortsEach));
        connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target);
        open[next] = fd;
        openedAt[next] = now;
        next = (next + 1) % kRing;
        made->fetch_add(1, std::memory_order_relaxed);
      }
      while (oldest != next && now - openedAt[oldest] > kHoldMs / 1000.0) closeOldest();
      const timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
    while (oldest != next) closeOldest();
    return 0;
  }

  test::Netns& net_;
  std::string host_;
  sockaddr_in target_{};
  Counts* counts_ = nullptr;
  std::vector<pid_t> processes_;
};

}  // namespace kv::bench
