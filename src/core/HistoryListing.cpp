#include "core/HistoryListing.h"

#include <utility>

namespace kv::core {

namespace {

constexpr int64_t kDaySeconds = 24 * 60 * 60;

std::string RemoteText(const HistoryGroup& group) {
  const bool ipv6 = group.remoteAddress.find(':') != std::string::npos;
  const std::string host = ipv6 ? "[" + group.remoteAddress + "]" : group.remoteAddress;
  return host + ":" + std::to_string(group.remotePort);
}

}  // namespace

std::string HistoryTimeText(const std::string& stored) {
  // Only the shape UtcText writes: 2026-12-13T15:42:22Z.
  if (stored.size() != 20 || stored[10] != 'T' || stored[19] != 'Z') return stored;
  return stored.substr(0, 10) + " " + stored.substr(11, 8);
}

HistoryLine HistoryLineOf(const HistoryGroup& group) {
  HistoryLine line;
  line.program = group.program;
  line.remote = RemoteText(group);
  line.connections = std::to_string(group.connections);
  line.firstSeen = HistoryTimeText(group.firstSeen);
  line.lastSeen = HistoryTimeText(group.lastSeen);
  line.mark = group.isNew ? "new" : "";
  line.suspicious = group.suspicious;
  return line;
}

int64_t DefaultHistoryStart(std::optional<int64_t> watchOnSince, int64_t now) {
  return watchOnSince.value_or(now - kDaySeconds);
}

HistoryQuery HistoryListing::Ask(int64_t from, int64_t to, std::string filter) {
  ++ticket_;
  question_ = HistoryQuery{from, to, std::move(filter), 0, pageSize_};
  lines_.clear();
  mayHaveMore_ = false;
  return question_;
}

HistoryQuery HistoryListing::NextPage() const {
  HistoryQuery next = question_;
  next.offset = static_cast<int64_t>(lines_.size());
  return next;
}

bool HistoryListing::Take(uint64_t ticket, int64_t offset,
                          const std::vector<HistoryGroup>& groups) {
  if (ticket != ticket_ || offset != static_cast<int64_t>(lines_.size())) return false;
  for (const HistoryGroup& group : groups) lines_.push_back(HistoryLineOf(group));
  mayHaveMore_ = static_cast<int64_t>(groups.size()) >= pageSize_;
  return true;
}

}  // namespace kv::core
