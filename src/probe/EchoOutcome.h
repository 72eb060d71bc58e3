#pragma once
// What became of one echo request, in the one form every user of the probe
// reads: the echo test, the route trace and the windows that tell the user.
// The echo service reports its status words (platform/EchoService.h); they
// are read here, once, and nowhere else.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/EchoService.h"
#include "probe/ProbeFailure.h"

namespace kv::probe {

enum class EchoStatus {
  Reply,           // the host itself answered
  TtlExpired,      // a router on the way said the time to live ran out
  Unreachable,     // a node on the way reported the host unreachable
  OtherReport,     // a node on the way reported another error
  TimedOut,        // nothing came back in time
  BufferTooSmall,  // the service had no room for the reply
  BadOption,       // the service took the request's options for wrong
  NoRoute,         // this machine has no route to the host: nothing was sent
  Refused,         // this machine refused to send it otherwise (a firewall)
  NotOpened,       // no way of sending echo requests is available here
  NotSent,         // no thread could be started to wait for the answer
};

struct EchoOutcome {
  EchoStatus status = EchoStatus::TimedOut;
  // As measured, when a reply or a report came back: 0 for an answer within
  // the millisecond.
  std::optional<uint32_t> roundTripMs;
  uint32_t from = 0;  // the node that answered or reported; 0 when none
};

// Where an outcome goes; failure is set when the request could not be made
// (outcome NotOpened or NotSent).
using EchoDone =
    std::function<void(const EchoOutcome& outcome, const std::optional<ProbeFailure>& failure)>;

// The outcome of a request as the echo service reported it.
EchoOutcome OutcomeOf(const platform::EchoOutcome& reported);

// How the designed texts read an outcome.
struct EchoReading {
  // What the echo test returns: the round-trip time for a reply, at least
  // 1 ms so that a fast host is not taken for a silent one; -1 when nothing
  // came back; 0 otherwise. Only a positive value is an answer.
  int16_t echoTestResult = 0;
  // The time column of a trace row: "12 ms", "Timeout", "SZErr", "Err!" or
  // "Unreach"; at most 7 characters for times up to 2500 ms.
  std::string timeText;
};
EchoReading ReadingOf(const EchoOutcome& outcome);

}  // namespace kv::probe
