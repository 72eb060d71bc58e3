// Each report of the echo service read into the one outcome, and how the
// echo test and the trace rows read that outcome.
#include <gtest/gtest.h>

#include <optional>

#include "probe/EchoOutcome.h"

namespace kv::probe {
namespace {

constexpr uint32_t kNode = 0x01020304;

struct Reported {
  bool opened = true;
  bool sent = true;
  bool stored = true;  // a reply or a report came back
  uint32_t status = platform::kEchoSuccess;
  uint32_t ms = 0;
};

platform::EchoOutcome FromService(const Reported& r) {
  platform::EchoOutcome outcome;
  outcome.opened = r.opened;
  outcome.openError = r.opened ? "" : "permission denied";
  outcome.sent = r.sent;
  outcome.repliesStored = r.stored ? 1 : 0;
  outcome.reply.status = r.status;
  outcome.reply.roundTripMs = r.ms;
  // The service names a node only with what came back.
  outcome.reply.address = r.stored ? kNode : 0;
  return outcome;
}

TEST(EchoOutcomeTest, EachStatusOfTheServiceToOneOutcomeAndItsDesignedReading) {
  using enum EchoStatus;
  struct Case {
    const char* what;
    Reported reported;
    EchoStatus status;
    std::optional<uint32_t> roundTripMs;
    uint32_t from;
    int16_t echoTestResult;
    const char* timeText;
  } const cases[] = {
      {"reply", {.status = platform::kEchoSuccess, .ms = 15}, Reply, 15, kNode, 15, "15 ms"},
      // Still an answer for the echo test; the row shows what was measured.
      {"reply within the millisecond", {.ms = 0}, Reply, 0, kNode, 1, "0 ms"},
      {"slowest reply of a hop", {.ms = 2500}, Reply, 2500, kNode, 2500, "2500 ms"},
      {"time to live expired",
       {.status = platform::kEchoTtlExpiredTransit, .ms = 9},
       TtlExpired,
       9,
       kNode,
       0,
       "9 ms"},
      {"nothing in time",
       {.stored = false, .status = platform::kEchoTimedOut},
       TimedOut,
       std::nullopt,
       0,
       -1,
       "Timeout"},
      {"reply buffer too small",
       {.stored = false, .status = platform::kEchoBufferTooSmall},
       BufferTooSmall,
       std::nullopt,
       0,
       -1,
       "SZErr"},
      {"bad option",
       {.stored = false, .status = platform::kEchoBadOption},
       BadOption,
       std::nullopt,
       0,
       -1,
       "Err!"},
      {"network unreachable report",
       {.status = platform::kEchoDestNetUnreachable, .ms = 4},
       Unreachable,
       4,
       kNode,
       0,
       "Unreach"},
      {"port unreachable report",
       {.status = platform::kEchoDestPortUnreachable, .ms = 4},
       Unreachable,
       4,
       kNode,
       0,
       "Unreach"},
      {"report just past the unreachable ones",
       {.status = platform::kEchoDestPortUnreachable + 1, .ms = 4},
       OtherReport,
       4,
       kNode,
       0,
       "Err!"},
      {"general failure report",
       {.status = platform::kEchoGeneralFailure, .ms = 4},
       OtherReport,
       4,
       kNode,
       0,
       "Err!"},
      {"no route here",
       {.sent = false, .stored = false, .status = platform::kEchoDestHostUnreachable},
       NoRoute,
       std::nullopt,
       0,
       -1,
       "Unreach"},
      {"refused here",
       {.sent = false, .stored = false, .status = platform::kEchoGeneralFailure},
       Refused,
       std::nullopt,
       0,
       -1,
       "Err!"},
      {"no echo service",
       {.opened = false, .stored = false, .status = platform::kEchoGeneralFailure},
       NotOpened,
       std::nullopt,
       0,
       0,
       "Err!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EchoOutcome outcome = OutcomeOf(FromService(c.reported));
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.roundTripMs, c.roundTripMs);
    EXPECT_EQ(outcome.from, c.from);
    const EchoReading reading = ReadingOf(outcome);
    EXPECT_EQ(reading.echoTestResult, c.echoTestResult);
    EXPECT_EQ(reading.timeText, c.timeText);
    EXPECT_LE(reading.timeText.size(), 7u) << "the time field is 8 wide";
  }
  // A request for which no thread could wait was never made: no answer.
  EXPECT_EQ(ReadingOf({NotSent, std::nullopt, 0}).echoTestResult, 0);
}

}  // namespace
}  // namespace kv::probe
