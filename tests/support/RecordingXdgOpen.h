#pragma once
// A stand-in for the desktop's xdg-open, first on PATH while the object
// lives: each run appends its argument count and first argument to a record
// file, as "<count> <argument>" on one line. The real opener of the program
// starts it exactly as it would start the real one.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

namespace kv::test {

class RecordingXdgOpen {
 public:
  // extraScript runs after the argument is recorded.
  explicit RecordingXdgOpen(const std::string& extraScript = "") : dir_("kv xdg-open") {
    const std::string script = dir_.File("xdg-open");
    std::ofstream(script) << "#!/bin/sh\nprintf '%s %s\\n' \"$#\" \"$1\" >> '" << RecordPath()
                          << "'\n"
                          << extraScript << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* path = getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    setenv("PATH", (dir_.path() + ":" + savedPath_).c_str(), 1);
  }
  ~RecordingXdgOpen() { setenv("PATH", savedPath_.c_str(), 1); }
  RecordingXdgOpen(const RecordingXdgOpen&) = delete;
  RecordingXdgOpen& operator=(const RecordingXdgOpen&) = delete;

  std::string RecordPath() const { return dir_.File("record"); }
  const std::string& Directory() const { return dir_.path(); }

  // The recorded lines once there are count of them; fewer if they do not
  // all come within ten seconds (the opener is not waited for, so its lines
  // arrive some time after the call returned).
  std::vector<std::string> WaitForLines(size_t count) const {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      lines.clear();
      std::istringstream text(ReadWholeFile(RecordPath()));
      for (std::string line; std::getline(text, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return lines;
  }

 private:
  TempDir dir_;
  std::string savedPath_;
};

}  // namespace kv::test
