#pragma once
// The connections the kernel-events helper told of (core/EventProtocol.h),
// kept between two checks. A check looks at the connection table once; a
// connection that was made and ended (or refused) between two checks is
// never in a table, so each check also takes, once, every such connection
// from here.
//
// A connection is handed to a check when it ended or was refused and no
// check saw it open: a check that lists a connection this ledger holds marks
// it seen (MarkSeen), and it is not handed on again when it ends. Each socket
// is handed at most once, whatever its events: they are matched by cookie.
//
// Both what is followed and what waits for a check are bounded, so a flood of
// connections cannot take the program's memory: what does not fit is counted
// and the count handed to the next check, never dropped in silence. When as
// many connections are followed as fit, the one followed longest makes room
// for a new one: the kernel drops events when its ring is full, and a
// connection whose end was lost would otherwise be followed for ever; a flood
// that lost many ends would leave no room to follow anything again.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/EventProtocol.h"

namespace kv::core {

// One connection as the kernel told of it.
struct EventConnection {
  uint64_t cookie = 0;
  bool accepted = false;  // made to this computer; else this computer connected
  // Who connected (a connect's process); empty for an accepted connection,
  // whose listener's owner the check finds.
  uint32_t pid = 0;
  uint64_t start = 0;
  uint32_t uid = 0;
  std::string command;              // the kernel's short name
  std::optional<std::string> path;  // the image's path, if known
  bool pathVerified = false;        // read from the process itself
  FileIdentity image;               // the file it ran
  uint32_t netns = 0;
  EventEndpoint localAddress;
  EventEndpoint remoteAddress;
  // The two ends as a capture writes an endpoint: "10.0.0.2:41000" and
  // "203.0.113.5:443". The ledger writes them only when it hands the
  // connection on or matches it with what a check listed: most connections
  // of a flood end unseen between two checks, and are written once.
  std::string local;
  std::string remote;
  uint16_t localPort = 0;
  uint64_t openedNs = 0;                  // connect or accepted, CLOCK_BOOTTIME
  std::optional<uint64_t> establishedNs;  // connect's handshake done
  std::optional<uint64_t> finishedNs;     // ended or refused
  bool refused = false;
  bool seen = false;  // a check listed it while it was open
};

// How an endpoint is written: the capture's own way, so the two can be
// matched and shown alike.
using EndpointWriter = std::function<std::string(const EventEndpoint&)>;

struct EventBacklog {
  // Ended or refused since the last check and seen by none, in the order
  // they finished.
  std::vector<EventConnection> finished;
  // Finished connections that did not fit between two checks, connections
  // no longer followed to make room for new ones, and events whose
  // connection could not be followed (an event of a socket never opened
  // here), since the last check.
  uint64_t dropped = 0;
  // Events the kernel had no room for since the helper started, in all.
  uint64_t lostTotal = 0;
};

class EventConnections {
 public:
  EventConnections(EndpointWriter writer, size_t maxOpen = 65536, size_t maxFinished = 4096);

  void Take(const KernelEvent& event);
  void Take(KernelEvent&& event);

  // The connections open now: what a check may match its rows against.
  std::vector<EventConnection> Open();

  // A check listed connections with these ends ("<local> <remote>"): those
  // open now are marked seen, and those that ended since (while it ran) are
  // not handed on. The ends are kept until the next check: a connection
  // whose port the kernel had not told yet, or that the kernel told of only
  // after the check, is matched when its port or its end comes. Gives back
  // the ends of the check before, for the caller to free where it likes (a
  // large check's are many).
  std::unordered_set<std::string> MarkSeen(std::unordered_set<std::string> listedEnds);

  // What the next check lists besides its table; empties the backlog.
  EventBacklog TakeBacklog();
  // Hands back, first in line for the next check, the finished connections
  // from index `from` of a backlog taken (a check that gave no data, or
  // stopped at a suspicious program before it listed them).
  void PutBack(const std::vector<EventConnection>& finished, size_t from);

 private:
  void Finish(EventConnection&& connection);
  // Makes room for one more connection to follow: forgets (and counts) the
  // one followed longest.
  void MakeRoom();
  bool ListedLast(EventConnection& connection);
  // Writes the ends of connection that are not written yet.
  void Write(EventConnection& connection) const;

  EndpointWriter writer_;
  size_t maxOpen_;
  size_t maxFinished_;
  std::unordered_map<uint64_t, EventConnection> open_;
  // The cookies of open_ in the order they were opened; some may have
  // finished since (they are passed over).
  std::deque<uint64_t> opened_;
  std::vector<EventConnection> finished_;
  std::unordered_set<std::string> lastListed_;  // the ends the last check listed
  std::string ends_;                            // ListedLast's key, kept for its room
  uint64_t dropped_ = 0;
  uint64_t lostTotal_ = 0;
};

// The text after the path of a row seen only through its events: "refused",
// "ended 0.05 s" (how long it was established, at most two decimals, whole
// seconds past 10 s).
std::string EndedText(const EventConnection& connection);

}  // namespace kv::core
