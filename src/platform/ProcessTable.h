#pragma once
// The operating system's table of running processes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::platform {

// One process; any field may be missing (unreadable, or the process ended
// while it was read).
struct ProcessRow {
  std::optional<std::string> Name;            // executable's file name
  std::optional<std::string> ExecutablePath;  // full path of the executable
  std::optional<uint32_t> ProcessId;
};

struct PlatformError {
  int number = 0;
  std::string description;
};

class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // Every process, in the order the system gives them. False and *error when
  // the table cannot be read at all.
  virtual bool ListProcesses(std::vector<ProcessRow>* rows, PlatformError* error) = 0;
};

std::unique_ptr<ProcessTable> MakeProcessTable();

}  // namespace kv::platform
