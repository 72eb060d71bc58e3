#pragma once
// Whether a test's program is ready for the signal the test will send it:
// a process that installed a handler shows it in /proc/PID/status (SigCgt),
// so a signal sent from then on is caught instead of ending it.

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace kv::test {

// Whether process pid has a handler for signal.
inline bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) {
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    }
  }
  return false;
}

// Waits up to timeoutMs for process pid to catch signal; whether it does.
inline bool WaitUntilCatches(pid_t pid, int signal, int timeoutMs = 5000) {
  for (int waited = 0; waited < timeoutMs && !Catches(pid, signal); waited += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Catches(pid, signal);
}

}  // namespace kv::test
