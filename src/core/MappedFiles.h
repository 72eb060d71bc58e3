#pragma once
// The files a process has mapped into its memory, as the kernel lists them
// in /proc/PID/maps, one mapping a line, lowest address first:
//
//   7ff4e5f70000-7ff4e5f75000 r-xp 00002000 fe:00 248056    /usr/bin/sleep
//
// start-end, permissions, offset, device (major:minor, hexadecimal), inode,
// then the path after padding. The kernel writes " (deleted)" after the
// path of a file that no longer has it, and a line break in a path as
// "\012"; nothing else in a path is escaped, so a path may hold spaces.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::core {

// A file as a maps line names it: the device's major and minor numbers and
// the inode.
struct MappedIdentity {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint64_t inode = 0;
  bool operator==(const MappedIdentity&) const = default;
};

struct MappedFile {
  uint64_t start = 0;
  uint64_t end = 0;
  bool executable = false;  // its permissions hold "x"
  MappedIdentity file;
  std::string path;  // as the kernel wrote it, " (deleted)" and "\012" included
};

// The mappings of files (an inode and an absolute path) in maps, in its
// order; anonymous memory, the kernel's own ([heap], [vdso], ...) and lines
// out of form are left out.
std::vector<MappedFile> ParseMappedFiles(std::string_view maps);

}  // namespace kv::core
