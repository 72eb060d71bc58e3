#include "monitor/RunningLog.h"

namespace kv::monitor {

void RunningLog::Append(std::string_view line) {
  text_ += "\r\n";
  text_ += line;
}

RunningLog::Change RunningLog::Commit() {
  Change change;
  if (text_.size() > limit_) {
    const size_t cut = text_.find("\r\n", text_.size() - limit_ / 2);
    text_.erase(0, cut);  // npos: nothing fits
    change.replace = true;
  } else {
    change.added = std::string_view(text_).substr(committed_);
  }
  committed_ = text_.size();
  return change;
}

}  // namespace kv::monitor
