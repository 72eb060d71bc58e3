// The echo probe: one request per call, its reply read and classified.
#include "probe/Pinger.h"

#include <algorithm>
#include <cstdlib>

namespace kv::probe {
namespace {

constexpr const char* kOpenFailureText = "Unable to Create File Handle";
constexpr int32_t kLongestTimeoutMs = 32767;

}  // namespace

Pinger::Pinger(platform::EchoService& echo, platform::NameService& names,
               platform::MessageBoxService& messages)
    : echo_(echo), names_(names), messages_(messages) {}

void Pinger::ShowOpenFailure() {
  messages_.Show(kOpenFailureText, platform::kApplicationTitle, platform::MessageIcon::None);
}

int16_t Pinger::EchoTest(const std::string& host) {
  platform::EchoRequest request;
  request.address = names_.ResolveName(host);
  request.ttl = 255;
  request.timeoutMs = 2000;
  request.payload = std::string(32, 'A');
  const platform::EchoResult result = echo_.Send(request);
  if (!result.opened) {
    ShowOpenFailure();
    return 0;
  }
  int16_t answer = 0;
  if (result.repliesStored == 0) answer = -1;
  if (result.reply.status == platform::kEchoSuccess) {
    // Callers take only a positive result as an answer, so a reply within
    // the same millisecond still counts as 1 ms.
    answer = static_cast<int16_t>(std::clamp<uint32_t>(result.reply.roundTripMs, 1, 32767));
  }
  return answer;
}

int32_t Pinger::SendEcho(uint32_t address, int32_t& timeoutMs, int ttl, const std::string& payload,
                         EchoReplyRecord& reply) {
  // Widened first: the absolute value of the smallest int32 does not fit it.
  const int64_t wanted = std::llabs(static_cast<int64_t>(timeoutMs));
  timeoutMs = static_cast<int32_t>(std::min<int64_t>(wanted, kLongestTimeoutMs));
  platform::EchoRequest request;
  request.address = address;
  request.ttl = ttl;
  request.timeoutMs = static_cast<uint32_t>(timeoutMs);
  request.payload = payload;
  const platform::EchoResult result = echo_.Send(request);
  if (!result.opened) return -2;
  reply.Address = result.reply.address;
  reply.Status = result.reply.status;
  reply.RoundTripTime = result.reply.roundTripMs;
  return 0;
}

int32_t Pinger::ClassifyReply(const EchoReplyRecord& reply, uint32_t& hopAddress) {
  switch (reply.Status) {
    case platform::kEchoSuccess:
      hopAddress = 0;
      return static_cast<int32_t>(reply.RoundTripTime);
    case platform::kEchoBufferTooSmall:
      return kHopBufferTooSmall;
    case platform::kEchoBadOption:
      return kHopBadOption;
    case platform::kEchoTimedOut:
      hopAddress = 0;
      return kHopTimeout;
    case platform::kEchoTtlExpiredTransit:
      hopAddress = reply.Address;
      return static_cast<int32_t>(reply.RoundTripTime);
    default:
      return 0;
  }
}

}  // namespace kv::probe
