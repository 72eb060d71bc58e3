#pragma once
// The running log of capture lines shown in the main window's hidden log field:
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

  // Appends CR LF and line. Cheap: the bound is applied by Commit.
  void Append(std::string_view line);

  // How a view that shows the text as of the previous Commit catches up:
  // show Text() anew (replace), or add the text added.
  struct Change {
    bool replace = false;
    std::string_view added;  // valid until the next Append
  };

  // Applies the bound and says what changed since the previous Commit. Once
  // the text is over the limit, the oldest lines are dropped until at most
  // half of it is left: a view then redraws the text once every half limit
  // of new lines instead of cutting its first lines on every pass, which
  // costs far more. The cut is made at a line break, so no line is kept in
  // part; a single line longer than half the limit is dropped whole.
  Change Commit();

  const std::string& Text() const { return text_; }

 private:
  size_t limit_;
  std::string text_;
  size_t committed_ = 0;  // bytes of text_ as of the last Commit
};

}  // namespace kv::monitor
