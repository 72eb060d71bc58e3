#include "probe/EchoOutcome.h"

#include <algorithm>

namespace kv::probe {
namespace {

bool IsUnreachableReport(uint32_t status) {
  return status >= platform::kEchoDestNetUnreachable &&
         status <= platform::kEchoDestPortUnreachable;
}

EchoStatus StatusOf(uint32_t status) {
  switch (status) {
    case platform::kEchoSuccess:
      return EchoStatus::Reply;
    case platform::kEchoTtlExpiredTransit:
      return EchoStatus::TtlExpired;
    case platform::kEchoTimedOut:
      return EchoStatus::TimedOut;
    case platform::kEchoBufferTooSmall:
      return EchoStatus::BufferTooSmall;
    case platform::kEchoBadOption:
      return EchoStatus::BadOption;
    default:
      return IsUnreachableReport(status) ? EchoStatus::Unreachable : EchoStatus::OtherReport;
  }
}

}  // namespace

EchoOutcome OutcomeOf(const platform::EchoOutcome& reported) {
  EchoOutcome outcome;
  if (!reported.opened) {
    outcome.status = EchoStatus::NotOpened;
  } else if (!reported.sent) {
    // Nothing left this machine: its status says why.
    outcome.status =
        IsUnreachableReport(reported.reply.status) ? EchoStatus::NoRoute : EchoStatus::Refused;
  } else {
    outcome.status = StatusOf(reported.reply.status);
    outcome.from = reported.reply.address;
    if (reported.repliesStored > 0) outcome.roundTripMs = reported.reply.roundTripMs;
  }
  return outcome;
}

EchoReading ReadingOf(const EchoOutcome& outcome) {
  const uint32_t ms = outcome.roundTripMs.value_or(0);
  EchoReading reading;
  // A reply or a report that came back is 0; the service storing nothing
  // is -1; a request never made is 0.
  reading.echoTestResult = outcome.roundTripMs ? 0 : -1;
  switch (outcome.status) {
    case EchoStatus::Reply:
      reading.echoTestResult = static_cast<int16_t>(std::clamp<uint32_t>(ms, 1, 32767));
      reading.timeText = std::to_string(ms) + " ms";
      break;
    case EchoStatus::TtlExpired:
      reading.timeText = std::to_string(ms) + " ms";
      break;
    case EchoStatus::TimedOut:
      reading.timeText = "Timeout";
      break;
    case EchoStatus::BufferTooSmall:
      reading.timeText = "SZErr";
      break;
    case EchoStatus::Unreachable:
    case EchoStatus::NoRoute:
      reading.timeText = "Unreach";
      break;
    case EchoStatus::NotOpened:
    case EchoStatus::NotSent:
      reading.echoTestResult = 0;
      reading.timeText = "Err!";
      break;
    case EchoStatus::BadOption:
    case EchoStatus::OtherReport:
    case EchoStatus::Refused:
      reading.timeText = "Err!";
      break;
  }
  return reading;
}

}  // namespace kv::probe
