#pragma once
// Small pieces every benchmark here needs: wall-clock figures, medians, and
// running the reference tool the same way each time.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

extern char** environ;

namespace kv::bench {

using Clock = std::chrono::steady_clock;

inline double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The middle value; of an even number of values, the mean of the two in the
// middle. 0 when there are none.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Processor time (user and system) in milliseconds of this process, all its
// threads, or of its children that have ended and been waited for.
struct CpuTime {
  double user = 0;
  double system = 0;
  double Total() const { return user + system; }
  CpuTime operator-(const CpuTime& earlier) const {
    return {user - earlier.user, system - earlier.system};
  }
  CpuTime operator+(const CpuTime& other) const {
    return {user + other.user, system + other.system};
  }
};

inline CpuTime CpuTimeOf(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_usec) / 1000;
  };
  return {ms(usage.ru_utime), ms(usage.ru_stime)};
}

// The first of candidates that can be executed; empty when none can.
inline std::string FindProgram(std::initializer_list<const char*> candidates) {
  for (const char* candidate : candidates) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return {};
}

// `ss` of iproute2, the reference for listing connections.
inline std::string FindSs() {
  return FindProgram({"/usr/bin/ss", "/bin/ss", "/usr/sbin/ss", "/sbin/ss"});
}

// `ss -tanp` narrowed to the sockets the program lists: TCP connections in
// which data can still flow (established and half-closed, never TIME_WAIT
// or listening) to addresses other than the loopback.
inline std::vector<std::string> SsListingWhatWeList(const std::string& ss) {
  std::vector<std::string> argv{ss, "-tanp"};
  for (const char* state : {"established", "close-wait", "fin-wait-1", "fin-wait-2"}) {
    argv.insert(argv.end(), {"state", state});
  }
  argv.push_back("( ! dst 127.0.0.0/8 and ! dst [::1] )");
  return argv;
}

// Raises the descriptor limit to wanted: the hard limit too where we may
// (root), else as far as the hard limit allows.
inline bool RaiseDescriptorLimit(rlim_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= wanted) return true;
  if (limit.rlim_max < wanted) {
    const rlimit raised{wanted, wanted};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return true;
  }
  limit.rlim_cur = std::min(wanted, limit.rlim_max);
  return setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= wanted;
}

// Runs argv (argv[0] a path) with its standard output to outPath (nullptr:
// inherited), waits for it, and returns the wall time in milliseconds, or a
// negative value when it could not run or failed.
inline double TimeProgram(const std::vector<std::string>& argv, const char* outPath) {
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (std::string& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outPath != nullptr) {
    posix_spawn_file_actions_addopen(&actions, 1, outPath, O_WRONLY | O_TRUNC, 0);
  }
  const auto start = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const auto elapsed = Clock::now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Milliseconds(elapsed) : -1;
}

}  // namespace kv::bench
