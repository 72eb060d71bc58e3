#pragma once
// The processor time of one process as /proc/PID/stat gives it (user and
// system, in clock ticks), and finding a child of this process by name.

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "BenchSupport.h"

namespace kv::bench {

struct ProcessStat {
  std::string command;  // the kernel's short name, field 2
  pid_t parent = 0;
  CpuTime cpu;
  bool ok = false;
};

// Fields 2, 4, 14 and 15 of /proc/PID/stat; ok false when it cannot be read.
inline ProcessStat ReadProcessStat(pid_t pid) {
  ProcessStat stat;
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return stat;
  const size_t open = line.find('(');
  const size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return stat;
  stat.command = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  const double msPerTick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  // Field 3 is the first after the name.
  for (int number = 3; rest >> field && number <= 15; ++number) {
    if (number == 4) stat.parent = static_cast<pid_t>(std::atol(field.c_str()));
    if (number == 14) stat.cpu.user = std::atof(field.c_str()) * msPerTick;
    if (number == 15) {
      stat.cpu.system = std::atof(field.c_str()) * msPerTick;
      stat.ok = true;
    }
  }
  return stat;
}

// A child of this process whose short name is command; -1 when none runs.
inline pid_t ChildNamed(const std::string& command) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
    const ProcessStat stat = ReadProcessStat(pid);
    if (stat.ok && stat.parent == getpid() && stat.command == command) return pid;
  }
  return -1;
}

}  // namespace kv::bench
