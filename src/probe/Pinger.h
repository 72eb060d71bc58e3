#pragma once
// The echo probe, name resolution and the route trace over the platform's
// echo and name services. Nothing here holds the caller's thread for the
// network or the name service: every routine that needs an answer starts the
// work and calls the caller back from the event loop once the answer is in.
// Callbacks run on the thread the Pinger lives on (the window's), and only
// while their context object exists: destroying the context abandons the
// work. Nothing is cached between calls. The work runs on threads of its
// own: a routine that cannot start one returns the failure at once and never
// calls back, and a later step that cannot start one tells the user (see
// each routine).

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/EchoService.h"
#include "platform/MessageBox.h"
#include "platform/NameService.h"
#include "platform/Status.h"
#include "probe/NameLookups.h"
#include "probe/TracePlan.h"
#include "probe/TraceRowSink.h"

namespace kv::probe {

class EchoChannel;
class TraceRun;

// What the route trace reads of one echo reply.
struct EchoReplyRecord {
  uint32_t Address = 0;
  uint32_t Status = 0;
  uint32_t RoundTripTime = 0;
};

struct EchoTestResult {
  // Round-trip time in ms (> 0) when the host answered; -1 when nothing came
  // back; 0 when the echo service could not be opened, or a reply other than
  // an echo reply came back.
  int16_t value = 0;
  bool serviceOpened = true;  // false: no way of sending echo requests here
  std::string openError;      // why, when !serviceOpened
  // Not empty when the request could not be sent for want of a thread to
  // wait for its answer (value is 0): why.
  std::string failure;
};

// Whether EchoTest tells the user, once, that the echo service cannot be
// opened ("Unable to Create File Handle") or that the request cannot be made,
// or leaves it to its caller.
enum class OpenFailure { Tell, Silent };

struct SendEchoResult {
  int32_t code = 0;  // 0, or -2 when the echo service could not be opened
  EchoReplyRecord reply;
  bool refusedLocally = false;  // this machine refused to send it; reply.Status says why
};

class Pinger {
 public:
  // Every service must outlive the Pinger; names is asked from worker threads.
  Pinger(platform::EchoService& echo, platform::NameService& names,
         platform::MessageBoxService& messages);
  ~Pinger();
  Pinger(const Pinger&) = delete;
  Pinger& operator=(const Pinger&) = delete;

  // One echo request to host (ttl 255, 32 bytes of 'A', 2000 ms). done gets
  // the result once the answer, the time-out or the failure is in. Any reply
  // counts as at least 1 ms, so that callers, which take only a positive
  // result for an answer, do not take a fast host for a silent one.
  platform::Status EchoTest(const std::string& host, QObject* context,
                            std::function<void(const EchoTestResult&)> done,
                            OpenFailure onFailure = OpenFailure::Tell);

  // One echo request on channel; timeoutMs is normalised (absolute value, at
  // most 32767) and written back at once. done gets code -2 (and a reply
  // left as it was) when the echo service could not be opened.
  void SendEcho(EchoChannel& channel, uint32_t address, int32_t& timeoutMs, int ttl,
                const std::string& payload, std::function<void(const SendEchoResult&)> done);
  // Maps a reply onto a hop result code; may set hopAddress.
  static int32_t ClassifyReply(const EchoReplyRecord& reply, uint32_t& hopAddress);
  // What a hop of a trace towards destination found, from its request's
  // result: a router's time-exceeded report shows the router; the target's
  // reply, an unreachable report and a local refusal end the trace; a
  // time-out or an error shows no node.
  static HopResult ClassifyHop(const SendEchoResult& sent, uint32_t destination);
  // One echo request towards destination with time-to-live hop, 2500 ms.
  void ProbeHop(EchoChannel& channel, uint32_t destination, int32_t hop,
                std::function<void(const HopResult&)> done);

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
  static std::string FormatAddress(uint32_t address);
  // The name of address by reverse lookup, cut at a zero character and at
  // 255 characters, spaces trimmed; empty when it has none.
  platform::Status LookupHostName(uint32_t address, QObject* context,
                                  std::function<void(const std::string&)> done);
  // ResolveHost, then LookupHostName. When the second lookup cannot be
  // started the user is told and done gets an empty name.
  platform::Status HostNameOf(const std::string& host, QObject* context,
                              std::function<void(const std::string&)> done);
  static std::string CleanHostName(const std::optional<std::string>& name);

  // Traces the route to target into rows, at most maxHops of them: tells rows
  // the trace started, and adds one row per hop in hop order, each once it
  // and every hop before it are known, many hops being probed at once (see
  // TracePlan). A row shows its address at once and its host name when the
  // reverse lookup answers (one lookup per address per trace). finished is
  // called once, when the last row and its name are in, or at once when the
  // echo service cannot be opened (after the same message as EchoTest, and
  // with no row). A trace that cannot start a thread it needs ends at once
  // (for the target's address or its echo requests) or shows the rows
  // without their names (for a name), and says why before finished. The
  // trace is a child of context; destroying it (or context) stops it at
  // once. rows must outlive it.
  TraceRun* TraceRoute(const std::string& target, int32_t maxHops, TraceRowSink& rows,
                       QObject* context, std::function<void()> finished);

  void ShowOpenFailure();
  // Tells the user that what ("trace the route to x") cannot be done, and
  // why.
  void ShowFailure(const std::string& what, const platform::Status& why);
  platform::EchoService& Echo() { return echo_; }

 private:
  // The request of EchoTest once host is resolved; probe is its own object.
  void EchoOnce(QObject* probe, uint32_t address, std::function<void(const EchoTestResult&)> done,
                OpenFailure onFailure);

  platform::EchoService& echo_;
  platform::MessageBoxService& messages_;
  NameLookups lookups_;
};

}  // namespace kv::probe
