#include "monitor/RunningLog.h"

namespace kv::monitor {

void RunningLog::Append(std::string_view line) {
  text_ += "\r\n";
  text_ += line;
}

void RunningLog::Trim() {
  if (text_.size() <= limit_) return;
  const size_t cut = text_.find("\r\n", text_.size() - limit_);
  text_.erase(0, cut == std::string::npos ? text_.size() : cut);
}

}  // namespace kv::monitor
