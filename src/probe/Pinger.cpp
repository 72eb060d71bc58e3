// The echo probe: one request per call, its reply read and classified.
#include "probe/Pinger.h"

#include <algorithm>
#include <cstdlib>

#include "probe/EchoChannel.h"

namespace kv::probe {
namespace {

constexpr const char* kOpenFailureText = "Unable to Create File Handle";
constexpr int32_t kLongestTimeoutMs = 32767;

EchoTestResult ResultOf(const platform::EchoOutcome& outcome) {
  EchoTestResult result;
  if (!outcome.opened) {
    result.serviceOpened = false;
    result.openError = outcome.openError;
    return result;
  }
  if (outcome.repliesStored == 0) result.value = -1;
  if (outcome.reply.status == platform::kEchoSuccess) {
    result.value = static_cast<int16_t>(std::clamp<uint32_t>(outcome.reply.roundTripMs, 1, 32767));
  }
  return result;
}

}  // namespace

Pinger::Pinger(platform::EchoService& echo, platform::NameService& names,
               platform::MessageBoxService& messages)
    : echo_(echo), messages_(messages), lookups_(names) {}

Pinger::~Pinger() = default;

void Pinger::ShowOpenFailure() {
  messages_.Show(kOpenFailureText, platform::kApplicationTitle, platform::MessageIcon::None);
}

void Pinger::ShowFailure(const std::string& what, const platform::Status& why) {
  messages_.Show("Kelvaro cannot " + what + ": " + why.text(), platform::kApplicationTitle,
                 platform::MessageIcon::Critical);
}

platform::Status Pinger::EchoTest(const std::string& host, QObject* context,
                                  std::function<void(const EchoTestResult&)> done,
                                  OpenFailure onFailure) {
  // The probe's own object, a child of context: its lookup and its channel
  // go with it.
  auto* probe = new QObject(context);
  const platform::Status resolving = lookups_.Resolve(
      host, probe, [this, probe, done = std::move(done), onFailure](uint32_t address) {
        EchoOnce(probe, address, done, onFailure);
      });
  if (!resolving) delete probe;
  return resolving;
}

void Pinger::EchoOnce(QObject* probe, uint32_t address,
                      std::function<void(const EchoTestResult&)> done, OpenFailure onFailure) {
  auto* channel = new EchoChannel(echo_, probe);
  if (const platform::Status& started = channel->Started(); !started) {
    probe->deleteLater();
    EchoTestResult result;
    result.failure = started.text();
    if (onFailure == OpenFailure::Tell) {
      ShowFailure("send an echo request to " + FormatAddress(address), started);
    }
    done(result);
    return;
  }
  platform::EchoRequest request;
  request.address = address;
  request.ttl = 255;
  request.timeoutMs = 2000;
  request.payload = std::string(32, 'A');
  channel->Start(request, [this, probe, done = std::move(done),
                           onFailure](const platform::EchoOutcome& outcome) {
    probe->deleteLater();
    if (!outcome.opened && onFailure == OpenFailure::Tell) ShowOpenFailure();
    done(ResultOf(outcome));
  });
}

void Pinger::SendEcho(EchoChannel& channel, uint32_t address, int32_t& timeoutMs, int ttl,
                      const std::string& payload, std::function<void(const SendEchoResult&)> done) {
  // Widened first: the absolute value of the smallest int32 does not fit it.
  const int64_t wanted = std::llabs(static_cast<int64_t>(timeoutMs));
  timeoutMs = static_cast<int32_t>(std::min<int64_t>(wanted, kLongestTimeoutMs));
  platform::EchoRequest request;
  request.address = address;
  request.ttl = ttl;
  request.timeoutMs = static_cast<uint32_t>(timeoutMs);
  request.payload = payload;
  channel.Start(request, [done = std::move(done)](const platform::EchoOutcome& outcome) {
    SendEchoResult result;
    if (!outcome.opened) {
      result.code = -2;
    } else {
      result.reply = {outcome.reply.address, outcome.reply.status, outcome.reply.roundTripMs};
      result.refusedLocally = !outcome.sent;
    }
    done(result);
  });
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
