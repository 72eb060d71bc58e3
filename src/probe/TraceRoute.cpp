// The route trace: echo requests with a growing time-to-live, one list row
// per hop.
#include "probe/Pinger.h"
#include "probe/TraceRow.h"

namespace kv::probe {
namespace {

constexpr const char* kTracePayload = "PINGECHOICMPTEST";
constexpr int32_t kHopTimeoutMs = 2500;

bool IsUnreachableReport(uint32_t status) {
  return status >= platform::kEchoDestNetUnreachable &&
         status <= platform::kEchoDestPortUnreachable;
}

}  // namespace

HopResult Pinger::ProbeHop(uint32_t destination, int32_t hop) {
  HopResult result;
  EchoReplyRecord reply;
  int32_t timeoutMs = kHopTimeoutMs;
  if (SendEcho(destination, timeoutMs, hop, kTracePayload, reply) == -2) {
    result.opened = false;
    return result;
  }
  uint32_t hopAddress = 0;
  result.code = ClassifyReply(reply, hopAddress);
  switch (reply.Status) {
    case platform::kEchoSuccess:
      result.node = destination;
      result.last = true;
      break;
    case platform::kEchoTtlExpiredTransit:
      result.node = hopAddress;
      result.last = hopAddress == destination;
      break;
    case platform::kEchoTimedOut:
    case platform::kEchoBufferTooSmall:
    case platform::kEchoBadOption:
      break;  // nobody to show; the next hop may still answer
    default:
      if (IsUnreachableReport(reply.Status)) {
        result.code = kHopUnreachable;
        result.node = reply.Address;
        result.last = true;
      } else {
        result.code = kHopFailed;
      }
  }
  return result;
}

void Pinger::TraceRoute(const std::string& target, int32_t maxHops, TraceList& list) {
  list.Clear();
  list.SetFontName("Arial");
  if (maxHops <= 0) return;
  // The target is resolved once: every hop goes to the same address.
  const uint32_t destination = ResolveHost(target);
  for (int32_t hop = 1; hop <= maxHops; ++hop) {
    const HopResult result = ProbeHop(destination, hop);
    if (!result.opened) {
      ShowOpenFailure();
      return;
    }
    const std::string address = result.node != 0 ? FormatAddress(result.node) : std::string();
    const std::string name = result.node != 0 ? LookupHostName(result.node) : std::string();
    list.AddItem(BuildTraceRow(hop, TimeText(result.code), address, name));
    list.SetListIndex(hop - 1);
    list.Yield();
    if (list.StopRequested()) return;
    // An unresolved target can never be reached: one row tells it.
    if (result.last || destination == 0) return;
  }
}

}  // namespace kv::probe
