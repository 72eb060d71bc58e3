#include "core/EventConnections.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace kv::core {

EventConnections::EventConnections(EndpointWriter writer, size_t maxOpen, size_t maxFinished)
    : writer_(std::move(writer)), maxOpen_(maxOpen), maxFinished_(maxFinished) {}

void EventConnections::Take(const KernelEvent& event) { Take(KernelEvent(event)); }

void EventConnections::Take(KernelEvent&& event) {
  using Kind = KernelEvent::Kind;
  if (event.kind == Kind::Lost) {
    lostTotal_ = event.lostTotal;
    return;
  }
  if (event.kind == Kind::Connect || event.kind == Kind::Accepted) {
    // A socket that connects again after a refusal opens anew: what it was
    // before is finished already, or is finished now.
    if (auto old = open_.find(event.cookie); old != open_.end()) {
      EventConnection previous = std::move(old->second);
      open_.erase(old);
      previous.finishedNs = event.bootNs;
      previous.refused = !previous.establishedNs.has_value();
      Finish(std::move(previous));
    }
    if (open_.size() >= maxOpen_) MakeRoom();
    if (open_.size() >= maxOpen_) {
      ++dropped_;
      return;
    }
    EventConnection connection;
    connection.cookie = event.cookie;
    connection.accepted = event.kind == Kind::Accepted;
    connection.pid = event.pid;
    connection.start = event.start;
    connection.uid = event.uid;
    connection.command = std::move(event.command);
    connection.path = std::move(event.imagePath);
    connection.pathVerified = event.imageVerified;
    connection.image = event.image;
    connection.netns = event.netns;
    connection.localAddress = event.local;
    connection.remoteAddress = event.remote;
    connection.localPort = event.local.port;
    connection.openedNs = event.bootNs;
    // A connection made to this computer is established as it is reported.
    if (connection.accepted) connection.establishedNs = event.bootNs;
    open_.emplace(event.cookie, std::move(connection));
    opened_.push_back(event.cookie);
    // Cookies of connections that finished pile up in front of the open
    // ones: past twice the room, only those still open are kept, in order.
    if (opened_.size() > 2 * maxOpen_ + 64) {
      std::erase_if(opened_, [this](uint64_t cookie) { return !open_.contains(cookie); });
    }
    return;
  }
  const auto found = open_.find(event.cookie);
  if (found == open_.end()) {
    // Its opening was not followed (no room, or it came before the helper
    // started): nothing to show, but it is not silently forgotten.
    if (event.kind != Kind::Established) ++dropped_;
    return;
  }
  EventConnection& connection = found->second;
  if (event.kind == Kind::Established) {
    connection.establishedNs = event.bootNs;
    if (connection.localPort == 0 && event.local.port != 0) {
      // The kernel picks a connect's port only after the first SYN.
      connection.localPort = event.local.port;
      connection.localAddress.port = event.local.port;
      connection.local.clear();  // written again with its port
    }
    if (ListedLast(connection)) connection.seen = true;
    return;
  }
  connection.finishedNs = event.bootNs;
  connection.refused = event.kind == Kind::Refused;
  EventConnection done = std::move(connection);
  open_.erase(found);
  Finish(std::move(done));
}

void EventConnections::MakeRoom() {
  while (!opened_.empty()) {
    const uint64_t oldest = opened_.front();
    opened_.pop_front();
    if (open_.erase(oldest) > 0) {
      ++dropped_;
      return;
    }
  }
}

void EventConnections::Finish(EventConnection&& connection) {
  if (connection.seen || ListedLast(connection)) return;
  if (finished_.size() >= maxFinished_) {
    ++dropped_;
    return;
  }
  finished_.push_back(std::move(connection));
}

void EventConnections::Write(EventConnection& connection) const {
  if (connection.local.empty()) connection.local = writer_(connection.localAddress);
  if (connection.remote.empty()) connection.remote = writer_(connection.remoteAddress);
}

std::vector<EventConnection> EventConnections::Open() {
  std::vector<EventConnection> open;
  open.reserve(open_.size());
  for (auto& [cookie, connection] : open_) {
    Write(connection);
    open.push_back(connection);
  }
  return open;
}

std::unordered_set<std::string> EventConnections::MarkSeen(
    std::unordered_set<std::string> listedEnds) {
  lastListed_.swap(listedEnds);
  if (lastListed_.empty()) return listedEnds;
  for (auto& [cookie, connection] : open_) {
    if (ListedLast(connection)) connection.seen = true;
  }
  std::erase_if(finished_, [this](EventConnection& c) { return ListedLast(c); });
  return listedEnds;
}

bool EventConnections::ListedLast(EventConnection& connection) {
  if (lastListed_.empty()) return false;
  Write(connection);
  ends_.assign(connection.local).append(1, ' ').append(connection.remote);
  return lastListed_.contains(ends_);
}

EventBacklog EventConnections::TakeBacklog() {
  EventBacklog backlog;
  for (EventConnection& connection : finished_) Write(connection);
  backlog.finished.swap(finished_);
  // As many finish before the next check, most likely.
  finished_.reserve(std::min(backlog.finished.size(), maxFinished_));
  backlog.dropped = dropped_;
  backlog.lostTotal = lostTotal_;
  dropped_ = 0;
  return backlog;
}

void EventConnections::PutBack(const std::vector<EventConnection>& finished, size_t from) {
  if (from >= finished.size()) return;
  std::vector<EventConnection> waiting(finished.begin() + static_cast<std::ptrdiff_t>(from),
                                       finished.end());
  for (EventConnection& later : finished_) {
    if (waiting.size() >= maxFinished_) {
      ++dropped_;
      continue;
    }
    waiting.push_back(std::move(later));
  }
  finished_ = std::move(waiting);
}

std::string EndedText(const EventConnection& connection) {
  if (connection.refused || !connection.establishedNs || !connection.finishedNs) return "refused";
  const uint64_t ns = *connection.finishedNs > *connection.establishedNs
                          ? *connection.finishedNs - *connection.establishedNs
                          : 0;
  const double seconds = static_cast<double>(ns) / 1e9;
  char text[32];
  if (seconds >= 10) {
    std::snprintf(text, sizeof text, "ended %.0f s", seconds);
  } else {
    std::snprintf(text, sizeof text, "ended %.2f s", seconds);
  }
  return text;
}

}  // namespace kv::core
