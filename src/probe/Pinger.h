#pragma once
// The echo probe, name resolution and the route trace over the platform's
// echo and name services. Nothing here holds the caller's thread for the
// network or the name service: every routine that needs an answer starts the
// work and calls the caller back from the event loop once the answer is in.
// Callbacks run on the thread the Pinger lives on (the window's), and only
// while their context object exists: destroying the context abandons the
// work. Nothing is cached between calls. The work runs on threads of its
// own: a routine that cannot start one returns the failure at once and never
// calls back; a later step that cannot start one hands its caller a
// ProbeFailure (see each routine). Nothing here shows a message: the caller
// decides what to tell the user.

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/EchoService.h"
#include "platform/NameService.h"
#include "platform/Status.h"
#include "probe/EchoOutcome.h"
#include "probe/NameLookups.h"
#include "probe/ProbeFailure.h"
#include "probe/TracePlan.h"
#include "probe/TraceRowSink.h"

namespace kv::probe {

class EchoChannel;
class TraceRun;

class Pinger {
 public:
  // Every service must outlive the Pinger; names is asked from worker threads.
  Pinger(platform::EchoService& echo, platform::NameService& names);
  ~Pinger();
  Pinger(const Pinger&) = delete;
  Pinger& operator=(const Pinger&) = delete;

  // One echo request to host (ttl 255, 32 bytes of 'A', 2000 ms). done gets
  // the outcome once the answer, the time-out or the failure is in.
  platform::Status EchoTest(const std::string& host, QObject* context, EchoDone done);

  // One echo request on channel, waiting abs(timeoutMs) ms, at most 32767.
  void SendEcho(EchoChannel& channel, uint32_t address, int32_t timeoutMs, int ttl,
                const std::string& payload, EchoDone done);
  // What a hop of a trace towards destination found, from its request's
  // outcome: a router's time-exceeded report shows the router; the target's
  // reply, an unreachable report and a local refusal end the trace; a
  // time-out or an error shows no node.
  static HopResult ClassifyHop(const EchoOutcome& outcome, uint32_t destination);
  // One echo request towards destination with time-to-live hop, 2500 ms.
  void ProbeHop(EchoChannel& channel, uint32_t destination, int32_t hop,
                std::function<void(const HopResult&, const std::optional<ProbeFailure>&)> done);

  // The address of host when the numeric parser alone gives it (a dotted
  // text shorter than 16 characters whose value reads as positive); nullopt
  // when the name service must be asked.
  static std::optional<uint32_t> NumericAddress(const std::string& host);
  // NumericAddress, else the name service's first address (0 when none).
  platform::Status ResolveHost(const std::string& host, QObject* context,
                               std::function<void(uint32_t)> done);
  platform::Status ResolveByName(const std::string& host, QObject* context,
                                 std::function<void(uint32_t)> done);
  static uint32_t ParseDottedAddress(const std::string& text);
  // The name of address by reverse lookup, cut at a zero character and at
  // 255 characters, spaces trimmed; empty when it has none.
  platform::Status LookupHostName(uint32_t address, QObject* context,
                                  std::function<void(const std::string&)> done);
  // ResolveHost, then LookupHostName. When the second lookup cannot be
  // started done gets an empty name and the failure.
  platform::Status HostNameOf(
      const std::string& host, QObject* context,
      std::function<void(const std::string&, const std::optional<ProbeFailure>&)> done);
  static std::string CleanHostName(const std::optional<std::string>& name);

  // Traces the route to target into rows, at most maxHops of them: tells rows
  // the trace started, and adds one row per hop in hop order, each once it
  // and every hop before it are known, many hops being probed at once (see
  // TracePlan). A row shows its address at once and its host name when the
  // reverse lookup answers (one lookup per address per trace). finished is
  // called once, when the last row and its name are in, or at once when the
  // echo service cannot be opened (with no row). A trace that cannot start a
  // thread it needs ends at once (for the target's address or its echo
  // requests) or shows the rows without their names (for a name). finished
  // gets what could not be done, if anything. The trace is a child of
  // context; destroying it (or context) stops it at once. rows must outlive
  // it.
  TraceRun* TraceRoute(const std::string& target, int32_t maxHops, TraceRowSink& rows,
                       QObject* context,
                       std::function<void(const std::optional<ProbeFailure>&)> finished);

  platform::EchoService& Echo() { return echo_; }

 private:
  // The request of EchoTest once host is resolved; probe is its own object.
  void EchoOnce(QObject* probe, uint32_t address, EchoDone done);

  platform::EchoService& echo_;
  NameLookups lookups_;
};

}  // namespace kv::probe
