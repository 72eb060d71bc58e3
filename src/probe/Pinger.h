#pragma once
// The echo probe, name resolution and the route trace. Plain functions over
// the platform's echo and name services: nothing is cached between calls.

#include <cstdint>
#include <string>

#include "platform/EchoService.h"
#include "platform/MessageBox.h"
#include "platform/NameService.h"
#include "probe/TraceList.h"

namespace kv::probe {

// What the route trace reads of one echo reply.
struct EchoReplyRecord {
  uint32_t Address = 0;
  uint32_t Status = 0;
  uint32_t RoundTripTime = 0;
};

// Hop result codes: 0 or more is a round-trip time in ms.
inline constexpr int32_t kHopTimeout = -1;
inline constexpr int32_t kHopBadOption = -2;
inline constexpr int32_t kHopBufferTooSmall = -3;
// Codes the route trace gives its hops beyond what ClassifyReply tells: a
// node reported the target unreachable; the request failed otherwise.
inline constexpr int32_t kHopUnreachable = -4;
inline constexpr int32_t kHopFailed = -5;

// What one hop of a route trace found.
struct HopResult {
  int32_t code = 0;    // hop result code
  uint32_t node = 0;   // the node to show for the hop; 0 when none answered
  bool last = false;   // the trace ends here (target reached, or unreachable)
  bool opened = true;  // false: the echo service could not be opened at all
};

class Pinger {
 public:
  Pinger(platform::EchoService& echo, platform::NameService& names,
         platform::MessageBoxService& messages);

  // Round-trip time in ms (> 0) when host answered one echo request (ttl 255,
  // 32 bytes of 'A', 2000 ms); -1 when nothing came back; 0 when the echo
  // service cannot be opened (after the "Unable to Create File Handle"
  // message) or a reply other than an echo reply came back.
  int16_t EchoTest(const std::string& host);

  // One echo request; timeoutMs is normalised (absolute value, at most 32767)
  // and written back. Returns 0, or -2 when the echo service could not be
  // opened (nothing is sent and reply is left as it was).
  int32_t SendEcho(uint32_t address, int32_t& timeoutMs, int ttl, const std::string& payload,
                   EchoReplyRecord& reply);
  // Maps a reply onto a hop result code; may set hopAddress.
  static int32_t ClassifyReply(const EchoReplyRecord& reply, uint32_t& hopAddress);

  uint32_t ResolveHost(const std::string& host);
  uint32_t ResolveByName(const std::string& host);
  static uint32_t ParseDottedAddress(const std::string& text);
  static std::string FormatAddress(uint32_t address);
  std::string LookupHostName(uint32_t address);
  std::string HostNameOf(const std::string& host);
  std::string AddressTextOf(const std::string& host);

  // One echo request towards destination with time-to-live hop, 2500 ms.
  // A router's time-exceeded report shows the router; the target's reply and
  // an unreachable report end the trace; a time-out or an error shows no node.
  HopResult ProbeHop(uint32_t destination, int32_t hop);

  // Fills list with the hop-by-hop route to target, at most maxHops rows: it
  // clears the list, sets its font, then adds one row per hop, selects it and
  // yields once; it returns at once when list.StopRequested() after a yield.
  // The trace goes on past silent hops and ends at the target's reply, at a
  // router whose address is the target's, at an unreachable report, or after
  // maxHops rows. When the echo service cannot be opened it shows the same
  // message as EchoTest, once, and adds no row.
  void TraceRoute(const std::string& target, int32_t maxHops, TraceList& list);

 private:
  void ShowOpenFailure();

  platform::EchoService& echo_;
  platform::NameService& names_;
  platform::MessageBoxService& messages_;
};

}  // namespace kv::probe
