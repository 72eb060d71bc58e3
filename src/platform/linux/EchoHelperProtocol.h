#pragma once
// What the program and its echo helper `vantrel-ping` say to each other, one
// line of text at a time over a socket pair (the helper's standard input and
// output). The helper holds the raw-socket privilege, so it trusts nothing it
// is told: a request is exactly one well-formed line or the helper stops.
//
// Program to helper, one line per echo request:
//
//   echo <id> <address> <ttl> <timeout-ms> <payload>
//
//   id        decimal 1..4294967295, no leading zero, larger than the last id
//   address   dotted IPv4, four decimal octets, no leading zero; a unicast
//             address: not 0.0.0.0/8, not multicast, not 240.0.0.0/4 (which
//             holds the broadcast address)
//   ttl       decimal 1..255
//   timeout   decimal 1..kLongestTimeoutMs: the helper forgets the request then
//   payload   lowercase hexadecimal, 1..kLongestPayload bytes, or "-" for none
//
// Helper to program:
//
//   ready                        the raw socket is open, every privilege dropped
//   fail <reason>                no raw socket; the helper ends
//   bad <reason>                 a line that is not a request; the helper ends
//   answer <id> <status> <from> <round-trip-us>
//                                the reply or report for request id
//   refused <id> <status>        request id was not sent (this machine refused
//                                it, too many are waiting, or requests come
//                                faster than a burst of 64, then 100 a second)
//
// Status words are those of platform/EchoService.h. The helper builds every
// packet itself: an ICMP echo request with its own identifier, to the address
// given, and nothing else.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::platform::echohelper {

inline constexpr size_t kLongestLine = 600;  // with its newline
inline constexpr size_t kLongestPayload = 256;
inline constexpr uint32_t kLongestTimeoutMs = 60000;

struct Request {
  uint32_t id = 0;
  uint32_t address = 0;  // network order
  int ttl = 0;
  uint32_t timeoutMs = 0;
  std::string payload;
};

// The request line, newline included. The request must be one ParseRequest
// accepts.
std::string FormatRequest(const Request& request);

// The request of one line (without its newline); nullopt and *why when the
// line is anything but one well-formed request. lastId is the id of the
// previous request (0 before the first).
std::optional<Request> ParseRequest(std::string_view line, uint32_t lastId, std::string* why);

struct Reply {
  enum class Kind { Ready, Fail, Bad, Answer, Refused };
  Kind kind = Kind::Ready;
  uint32_t id = 0;
  uint32_t status = 0;
  uint32_t from = 0;  // network order
  uint64_t roundTripUs = 0;
  std::string reason;  // Fail, Bad
};

// The reply line, newline included; reasons are cut to one printable line.
std::string FormatReply(const Reply& reply);
// The reply of one line (without its newline); nullopt when malformed.
std::optional<Reply> ParseReply(std::string_view line);

// The strict reading of a dotted address (core::Ipv4Text writes one).
std::optional<uint32_t> ParseDottedStrict(std::string_view text);

}  // namespace kv::platform::echohelper
