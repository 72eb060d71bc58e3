#pragma once
// The programs intruders are known to use, and how a process name is matched
// against them.

#include <string>
#include <string_view>
#include <vector>

namespace kv::core {

// The sixteen image names, in the order the hidden list of suspicious names holds them.
const std::vector<std::string>& SuspiciousPrograms();

// A process name as it is compared with the list: its format characters
// (zero-width, bidirectional ...) removed, since the name reads the same
// without them; then spaces and other blanks around it, a "memfd:" prefix (a
// program run from memory without a file) and one ".exe" ending removed,
// letter case ignored. On Linux a program is rarely called ".exe", and a
// renamed copy or a build for Linux must not slip through for it.
std::string ComparableProgramName(std::string_view name);

// The rows of a list of program names (the suspicious names), ready to be searched.
class ProgramList {
 public:
  explicit ProgramList(const std::vector<std::string>& rows);
  // The row holding the program that name is, or -1: both compared in their
  // comparable form, letter case ignored, as the list search does.
  int Find(std::string_view name) const;

 private:
  std::vector<std::string> comparable_;
};

}  // namespace kv::core
