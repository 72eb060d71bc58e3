// The process table from /proc: one directory per process, named by its
// identifier. Everything is read relative to one handle on /proc, so a scan
// costs one readlinkat per process, plus a read of comm where the executable
// link is not readable.

#include "platform/ProcessTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace kv::platform {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

std::optional<uint32_t> ParseProcessId(const char* name) {
  uint64_t value = 0;
  if (*name == '\0') return std::nullopt;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// Target of <pid>/exe. The kernel appends " (deleted)" when the file was
// removed or replaced since the process started; the path it ran from is
// what the user needs to see.
std::optional<std::string> ReadExecutablePath(int procFd, const std::string& pidDir) {
  char buffer[4096];
  const std::string link = pidDir + "/exe";
  const ssize_t length = readlinkat(procFd, link.c_str(), buffer, sizeof buffer);
  // A path filling the whole buffer may have been cut short: not a path.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) {
    return std::nullopt;
  }
  std::string_view path(buffer, static_cast<size_t>(length));
  if (path.size() > kDeletedSuffix.size() && path.ends_with(kDeletedSuffix)) {
    path.remove_suffix(kDeletedSuffix.size());
  }
  return std::string(path);
}

// <pid>/comm: the kernel's short name (at most 15 bytes and a newline).
// Readable for every process, kernel threads included, as long as the
// process exists.
std::optional<std::string> ReadCommand(int procFd, const std::string& pidDir) {
  const std::string file = pidDir + "/comm";
  const int fd = openat(procFd, file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[64];
  const ssize_t length = read(fd, buffer, sizeof buffer);
  close(fd);
  if (length <= 0) return std::nullopt;
  std::string_view name(buffer, static_cast<size_t>(length));
  if (name.ends_with('\n')) name.remove_suffix(1);
  return std::string(name);
}

std::string FileNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SetError(PlatformError* error, int number) {
  if (error != nullptr) {
    error->number = number;
    error->description = std::strerror(number);
  }
}

class ProcProcessTable : public ProcessTable {
 public:
  bool ListProcesses(std::vector<ProcessRow>* rows, PlatformError* error) override {
    rows->clear();
    const int procFd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0) {
      SetError(error, errno);
      return false;
    }
    // The directory stream owns its own descriptor; procFd stays ours for
    // the readlinkat/openat calls.
    const int listFd = dup(procFd);
    DIR* dir = listFd < 0 ? nullptr : fdopendir(listFd);
    if (dir == nullptr) {
      const int number = errno;
      if (listFd >= 0) close(listFd);
      close(procFd);
      SetError(error, number);
      return false;
    }
    bool ok = true;
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(dir);
      if (entry == nullptr) {
        if (errno != 0) {
          SetError(error, errno);
          ok = false;
        }
        break;
      }
      const auto processId = ParseProcessId(entry->d_name);
      if (!processId) continue;
      const std::string pidDir = entry->d_name;
      ProcessRow row;
      row.ProcessId = processId;
      row.ExecutablePath = ReadExecutablePath(procFd, pidDir);
      if (row.ExecutablePath) {
        row.Name = FileNameOf(*row.ExecutablePath);
      } else {
        // No readable exe link: a kernel thread, a zombie, another user's
        // process, or one that ended since readdir. Only the last has no
        // comm either, and is left out.
        row.Name = ReadCommand(procFd, pidDir);
        if (!row.Name) continue;
      }
      rows->push_back(std::move(row));
    }
    closedir(dir);
    close(procFd);
    if (!ok) rows->clear();
    return ok;
  }
};

}  // namespace

std::unique_ptr<ProcessTable> MakeProcessTable() { return std::make_unique<ProcProcessTable>(); }

}  // namespace kv::platform
