#pragma once
// What the process table and process control read of one process under
// /proc. Both read it through these, so the identity "kill" checks is the one
// the lists were filled with.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kv::platform {

struct ProcessNames {
  std::optional<std::string> name;  // as the process is listed
  std::optional<std::string> path;  // the executable; missing when its link cannot be read
};

// Name and path of the process whose directory is pidDir under procFd (a
// handle on /proc): from the executable link, else (kernel threads, other
// users' processes) from the kernel's short name and the command line.
// Missing name: the process has ended.
ProcessNames ReadProcessNames(int procFd, const std::string& pidDir);

// The start time of the process (clock ticks since boot) from its stat file.
std::optional<uint64_t> ReadStartTime(int procFd, const std::string& pidDir);

// True when the process's stat file reads as a zombie, or cannot be read.
bool ReadsAsEnded(int procFd, const std::string& pidDir);

// A file's status change time in nanoseconds since 1970: it moves whenever
// the content is written, and no one may set it back.
inline int64_t ChangeTimeOf(const struct stat& info) {
  return static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
}

}  // namespace kv::platform
