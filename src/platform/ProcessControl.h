#pragma once
// Terminating a process.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kv::platform {

// An open process: it stays the same process while the handle lives, even if
// its identifier is reused by another one after it ends. Closed on destruction.
class ProcessHandle {
 public:
  virtual ~ProcessHandle() = default;
  // File name of its executable; nullopt when it cannot be read.
  virtual std::optional<std::string> ImageName() = 0;
  // Asks the system to end it at once. True when the system reports it done.
  virtual bool Terminate() = 0;
};

class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  // Opens the process for termination; nullptr when it cannot be opened (it
  // no longer exists, or access is refused).
  virtual std::unique_ptr<ProcessHandle> Open(int32_t processId) = 0;
};

std::unique_ptr<ProcessControl> MakeProcessControl();

}  // namespace kv::platform
