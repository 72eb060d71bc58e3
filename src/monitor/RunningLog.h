#pragma once
// The running log of capture lines shown in the main window's hidden Text1:
// each line read is appended after a CR LF. A watch left on for days would
// make it grow without end, so only the most recent part is kept.

#include <cstddef>
#include <string>
#include <string_view>

namespace kv::monitor {

class RunningLog {
 public:
  static constexpr size_t kDefaultLimit = 256 * 1024;

  explicit RunningLog(size_t limit = kDefaultLimit) : limit_(limit) {}

  // Appends CR LF and line. Cheap: the bound is applied by Trim.
  void Append(std::string_view line);

  // Drops the oldest lines until at most limit bytes are left. The cut is
  // made at a line break, so the text still starts with CR LF and no line is
  // shown half; a single line longer than the limit is dropped whole.
  void Trim();

  const std::string& Text() const { return text_; }

 private:
  size_t limit_;
  std::string text_;
};

}  // namespace kv::monitor
