// The route trace: echo requests with a growing time-to-live, one row per
// hop.
#include "probe/Pinger.h"
#include "probe/TraceRun.h"

namespace kv::probe {
namespace {

constexpr const char* kTracePayload = "PINGECHOICMPTEST";
constexpr int32_t kHopTimeoutMs = 2500;

}  // namespace

HopResult Pinger::ClassifyHop(const EchoOutcome& outcome, uint32_t destination) {
  HopResult result;
  result.outcome = outcome;
  switch (outcome.status) {
    case EchoStatus::Reply:
      result.node = destination;
      result.last = true;
      break;
    case EchoStatus::TtlExpired:
      result.node = outcome.from;
      result.last = outcome.from == destination;
      break;
    case EchoStatus::Unreachable:
      result.node = outcome.from;
      result.last = true;
      break;
    case EchoStatus::NoRoute:
    case EchoStatus::Refused:
      // Nothing left this machine, and nothing after it will: one row says
      // why (a route or a firewall of this machine), and the trace ends.
      result.last = true;
      break;
    case EchoStatus::OtherReport:
    case EchoStatus::TimedOut:
    case EchoStatus::BufferTooSmall:
    case EchoStatus::BadOption:
    case EchoStatus::NotOpened:
    case EchoStatus::NotSent:
      break;  // nobody to show; the next hop may still answer
  }
  return result;
}

void Pinger::ProbeHop(
    EchoChannel& channel, uint32_t destination, int32_t hop,
    std::function<void(const HopResult&, const std::optional<ProbeFailure>&)> done) {
  SendEcho(channel, destination, kHopTimeoutMs, hop, kTracePayload,
           [destination, done = std::move(done)](const EchoOutcome& outcome,
                                                 const std::optional<ProbeFailure>& failure) {
             done(ClassifyHop(outcome, destination), failure);
           });
}

TraceRun* Pinger::TraceRoute(const std::string& target, int32_t maxHops, TraceRowSink& rows,
                             QObject* context,
                             std::function<void(const std::optional<ProbeFailure>&)> finished) {
  auto* run = new TraceRun(*this, target, maxHops, rows, std::move(finished), context);
  run->Start();
  return run;
}

}  // namespace kv::probe
