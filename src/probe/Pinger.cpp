// The echo probe: one request per call, its outcome handed back.
#include "probe/Pinger.h"

#include <algorithm>
#include <cstdlib>

#include "core/Ipv4Text.h"
#include "probe/EchoChannel.h"

namespace kv::probe {
namespace {

constexpr int32_t kLongestTimeoutMs = 32767;

}  // namespace

Pinger::Pinger(platform::EchoService& echo, platform::NameService& names)
    : echo_(echo), lookups_(names) {}

Pinger::~Pinger() = default;

platform::Status Pinger::EchoTest(const std::string& host, QObject* context, EchoDone done) {
  // The probe's own object, a child of context: its lookup and its channel
  // go with it.
  auto* probe = new QObject(context);
  const platform::Status resolving = lookups_.Resolve(
      host, probe,
      [this, probe, done = std::move(done)](uint32_t address) { EchoOnce(probe, address, done); });
  if (!resolving) delete probe;
  return resolving;
}

void Pinger::EchoOnce(QObject* probe, uint32_t address, EchoDone done) {
  auto* channel = new EchoChannel(echo_, probe);
  if (const platform::Status& started = channel->Started(); !started) {
    const ProbeFailure failure{false, "send an echo request to " + core::Ipv4Text(address),
                               started};
    probe->deleteLater();
    done(EchoOutcome{EchoStatus::NotSent, std::nullopt, 0}, failure);
    return;
  }
  platform::EchoRequest request;
  request.address = address;
  request.ttl = 255;
  request.timeoutMs = 2000;
  request.payload = std::string(32, 'A');
  channel->Start(request,
                 [probe, done = std::move(done)](const EchoOutcome& outcome,
                                                 const std::optional<ProbeFailure>& failure) {
                   probe->deleteLater();
                   done(outcome, failure);
                 });
}

void Pinger::SendEcho(EchoChannel& channel, uint32_t address, int32_t timeoutMs, int ttl,
                      const std::string& payload, EchoDone done) {
  platform::EchoRequest request;
  request.address = address;
  request.ttl = ttl;
  // Widened first: the absolute value of the smallest int32 does not fit it.
  request.timeoutMs = static_cast<uint32_t>(
      std::min<int64_t>(std::llabs(static_cast<int64_t>(timeoutMs)), kLongestTimeoutMs));
  request.payload = payload;
  channel.Start(request, std::move(done));
}

}  // namespace kv::probe
