// Host texts to addresses and back. Nothing is cached: every call asks the
// name service afresh, on a worker thread (NameLookups).
#include <cstring>

#include "core/Ipv4Text.h"
#include "core/Text.h"
#include "probe/Pinger.h"

namespace kv::probe {
namespace {

constexpr size_t kShortestNameForNameService = 16;
constexpr size_t kLongestHostName = 255;

// The address read as a signed little-endian number: the fourth octet is the
// most significant, so it is negative exactly when that octet is 128 or more,
// and the parser's all-ones "not an address" is -1.
int32_t SignedReading(uint32_t address) {
  uint8_t octets[4];
  std::memcpy(octets, &address, sizeof octets);
  const uint32_t value = static_cast<uint32_t>(octets[3]) << 24 |
                         static_cast<uint32_t>(octets[2]) << 16 |
                         static_cast<uint32_t>(octets[1]) << 8 | octets[0];
  return static_cast<int32_t>(value);
}

// Texts from the system end at their first zero character, whatever the
// length of the buffer they came in.
std::string UpToZero(const std::string& text, size_t longest) {
  return text.substr(0, std::min(text.find('\0'), longest));
}

}  // namespace

std::optional<uint32_t> Pinger::NumericAddress(const std::string& host) {
  if (host.size() < kShortestNameForNameService) {
    const uint32_t parsed = ParseDottedAddress(host);
    if (SignedReading(parsed) > 0) return parsed;
  }
  return std::nullopt;
}

platform::Status Pinger::ResolveHost(const std::string& host, QObject* context,
                                     std::function<void(uint32_t)> done) {
  if (const auto numeric = NumericAddress(host)) {
    done(*numeric);
    return {};
  }
  return ResolveByName(host, context, std::move(done));
}

platform::Status Pinger::ResolveByName(const std::string& host, QObject* context,
                                       std::function<void(uint32_t)> done) {
  return lookups_.Resolve(host, context, std::move(done));
}

uint32_t Pinger::ParseDottedAddress(const std::string& text) { return platform::InetAddr(text); }

std::string Pinger::CleanHostName(const std::optional<std::string>& name) {
  if (!name) return {};
  // Whoever runs the name server of an address chooses its name: control
  // characters in it are shown and kept as escapes, never sent to the
  // screen or the trace log as they are.
  return core::EscapeForDisplay(core::TrimSpaces(UpToZero(*name, kLongestHostName)));
}

platform::Status Pinger::LookupHostName(uint32_t address, QObject* context,
                                        std::function<void(const std::string&)> done) {
  return lookups_.Reverse(address, context,
                          [done = std::move(done)](const std::optional<std::string>& name) {
                            done(CleanHostName(name));
                          });
}

platform::Status Pinger::HostNameOf(
    const std::string& host, QObject* context,
    std::function<void(const std::string&, const std::optional<ProbeFailure>&)> done) {
  const auto named = [done](const std::string& name) { done(name, std::nullopt); };
  // A dotted address needs no first lookup: the only one is started here.
  if (const auto numeric = NumericAddress(host)) return LookupHostName(*numeric, context, named);
  return ResolveByName(host, context, [this, context, done, named](uint32_t address) {
    if (const platform::Status asked = LookupHostName(address, context, named); !asked) {
      done({}, ProbeFailure{false, "look up the name of " + core::Ipv4Text(address), asked});
    }
  });
}

}  // namespace kv::probe
