#include "platform/linux/EchoHelperProtocol.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "core/Ipv4Text.h"

namespace kv::platform::echohelper {
namespace {

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (start <= line.size()) {
    const size_t end = std::min(line.find(' ', start), line.size());
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// A decimal number without sign or leading zero, at most largest.
std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t largest) {
  if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > largest) {
    return std::nullopt;
  }
  return value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> ParsePayload(std::string_view text) {
  if (text == "-") return std::string();
  if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > kLongestPayload) {
    return std::nullopt;
  }
  std::string payload;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    payload.push_back(static_cast<char>(high * 16 + low));
  }
  return payload;
}

bool IsUnicast(uint32_t address) {
  const auto first = static_cast<uint8_t>(address & 0xFF);  // the first octet
  return first != 0 && first < 224;
}

std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text.substr(0, 200)) line.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  return line;
}

}  // namespace

std::optional<uint32_t> ParseDottedStrict(std::string_view text) {
  uint32_t address = 0;
  auto* octets = reinterpret_cast<uint8_t*>(&address);
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t end = i < 3 ? text.find('.', start) : text.size();
    if (end == std::string_view::npos) return std::nullopt;
    const auto octet = ParseDecimal(text.substr(start, end - start), 255);
    if (!octet || end - start > 3) return std::nullopt;
    octets[i] = static_cast<uint8_t>(*octet);
    start = end + 1;
  }
  return address;
}

std::string FormatRequest(const Request& request) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string payload;
  for (const char c : request.payload) {
    payload.push_back(kHex[static_cast<uint8_t>(c) >> 4]);
    payload.push_back(kHex[static_cast<uint8_t>(c) & 0x0F]);
  }
  return "echo " + std::to_string(request.id) + " " + core::Ipv4Text(request.address) + " " +
         std::to_string(request.ttl) + " " + std::to_string(request.timeoutMs) + " " +
         (payload.empty() ? std::string("-") : payload) + "\n";
}

std::optional<Request> ParseRequest(std::string_view line, uint32_t lastId, std::string* why) {
  const auto refuse = [why](const char* reason) {
    *why = reason;
    return std::nullopt;
  };
  if (line.size() + 1 > kLongestLine) return refuse("line too long");
  const std::vector<std::string_view> fields = Fields(line);
  if (fields.size() != 6 || fields[0] != "echo") return refuse("not an echo request");
  Request request;
  const auto id = ParseDecimal(fields[1], UINT32_MAX);
  if (!id || *id == 0) return refuse("bad id");
  if (*id <= lastId) return refuse("id not larger than the last one");
  request.id = static_cast<uint32_t>(*id);
  const auto address = ParseDottedStrict(fields[2]);
  if (!address) return refuse("bad address");
  if (!IsUnicast(*address)) return refuse("not a unicast address");
  request.address = *address;
  const auto ttl = ParseDecimal(fields[3], 255);
  if (!ttl || *ttl == 0) return refuse("bad time to live");
  request.ttl = static_cast<int>(*ttl);
  const auto timeout = ParseDecimal(fields[4], kLongestTimeoutMs);
  if (!timeout || *timeout == 0) return refuse("bad time-out");
  request.timeoutMs = static_cast<uint32_t>(*timeout);
  auto payload = ParsePayload(fields[5]);
  if (!payload) return refuse("bad payload");
  request.payload = std::move(*payload);
  return request;
}

std::string FormatReply(const Reply& reply) {
  switch (reply.kind) {
    case Reply::Kind::Ready:
      return "ready\n";
    case Reply::Kind::Fail:
      return "fail " + OneLine(reply.reason) + "\n";
    case Reply::Kind::Bad:
      return "bad " + OneLine(reply.reason) + "\n";
    case Reply::Kind::Answer:
      return "answer " + std::to_string(reply.id) + " " + std::to_string(reply.status) + " " +
             core::Ipv4Text(reply.from) + " " + std::to_string(reply.roundTripUs) + "\n";
    case Reply::Kind::Refused:
      return "refused " + std::to_string(reply.id) + " " + std::to_string(reply.status) + "\n";
  }
  return {};
}

std::optional<Reply> ParseReply(std::string_view line) {
  Reply reply;
  const size_t space = line.find(' ');
  const std::string_view word = line.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? "" : line.substr(space + 1);
  if (word == "ready") return line == "ready" ? std::optional(reply) : std::nullopt;
  if (word == "fail" || word == "bad") {
    reply.kind = word == "fail" ? Reply::Kind::Fail : Reply::Kind::Bad;
    reply.reason = std::string(rest);
    return reply;
  }
  const std::vector<std::string_view> fields = Fields(line);
  const bool answer = word == "answer" && fields.size() == 5;
  const bool refused = word == "refused" && fields.size() == 3;
  if (!answer && !refused) return std::nullopt;
  const auto id = ParseDecimal(fields[1], UINT32_MAX);
  const auto status = ParseDecimal(fields[2], UINT32_MAX);
  if (!id || !status) return std::nullopt;
  reply.kind = answer ? Reply::Kind::Answer : Reply::Kind::Refused;
  reply.id = static_cast<uint32_t>(*id);
  reply.status = static_cast<uint32_t>(*status);
  if (answer) {
    const auto from = ParseDottedStrict(fields[3]);
    const auto roundTrip = ParseDecimal(fields[4], UINT64_MAX);
    if (!from || !roundTrip) return std::nullopt;
    reply.from = *from;
    reply.roundTripUs = *roundTrip;
  }
  return reply;
}

}  // namespace kv::platform::echohelper
