// Linux: the start is in clock ticks since boot (/proc/PID/stat's 22nd
// field), the boot in seconds since 1970 (/proc/stat's btime); the command
// line is /proc/PID/cmdline, its arguments ended by NUL bytes.

#include "platform/ProcessDetails.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/UtcTime.h"
#include "platform/linux/ProcFiles.h"

namespace kv::platform {
namespace {

std::optional<int64_t> BootTime(std::string* problem) {
  std::ifstream stat("/proc/stat");
  if (!stat) {
    *problem = std::string("cannot read /proc/stat for the boot time: ") + strerror(errno);
    return std::nullopt;
  }
  for (std::string line; std::getline(stat, line);) {
    if (line.rfind("btime ", 0) == 0) return std::stoll(line.substr(6));
  }
  *problem = "/proc/stat gives no boot time";
  return std::nullopt;
}

// The command line of pidDir under procFd, as it reads now.
bool ReadCommandLine(int procFd, const std::string& pidDir, std::vector<std::string>* arguments,
                     std::string* problem) {
  const int fd = openat(procFd, (pidDir + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *problem = "cannot read /proc/" + pidDir + "/cmdline: " + strerror(errno);
    return false;
  }
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  const int error = errno;
  close(fd);
  if (got < 0) {
    *problem = "cannot read /proc/" + pidDir + "/cmdline: " + strerror(error);
    return false;
  }
  if (text.empty()) {
    *problem = "the process has none (a kernel thread, or a process that was ending)";
    return false;
  }
  if (text.back() == '\0') text.pop_back();
  arguments->clear();
  for (size_t at = 0;;) {
    const size_t end = text.find('\0', at);
    arguments->push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return true;
}

}  // namespace

ProcessDetails ReadProcessDetails(uint32_t pid, std::optional<uint64_t> start) {
  ProcessDetails details;
  if (!start) {
    details.startTimeProblem = "the capture did not give the process's start";
    details.commandLineProblem = details.startTimeProblem +
                                 ", so the process cannot be told "
                                 "from a later one with the same identifier";
    return details;
  }
  const long ticks = sysconf(_SC_CLK_TCK);
  if (const std::optional<int64_t> boot = BootTime(&details.startTimeProblem); boot && ticks > 0) {
    details.startTime =
        core::UtcText(*boot + static_cast<int64_t>(*start / static_cast<uint64_t>(ticks)));
  } else if (details.startTimeProblem.empty()) {
    details.startTimeProblem = "the clock tick rate is not known";
  }
  const int procFd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (procFd < 0) {
    details.commandLineProblem = std::string("cannot open /proc: ") + strerror(errno);
    return details;
  }
  const std::string pidDir = std::to_string(pid);
  // Read between two looks at the start: the same process throughout.
  std::vector<std::string> arguments;
  const std::optional<uint64_t> before = ReadStartTime(procFd, pidDir);
  if (!before) {
    details.commandLineProblem = "the process has ended";
  } else if (*before != *start) {
    details.commandLineProblem = "the process has ended (its identifier names another one now)";
  } else if (ReadCommandLine(procFd, pidDir, &arguments, &details.commandLineProblem)) {
    if (ReadStartTime(procFd, pidDir) == start) {
      details.commandLine = std::move(arguments);
    } else {
      details.commandLineProblem = "the process ended while it was read";
    }
  }
  close(procFd);
  return details;
}

}  // namespace kv::platform
