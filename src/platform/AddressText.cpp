// The numeric address texts, read here rather than by the socket library so
// that every platform reads them alike (core/Ipv4Text writes them).
#include <array>
#include <cstring>

#include "platform/NameService.h"

namespace kv::platform {
namespace {

constexpr uint32_t kNoAddress = 0xFFFFFFFFu;

// octets[0] is the first octet; it goes to the lowest-addressed byte.
uint32_t FromOctets(const std::array<uint8_t, 4>& octets) {
  uint32_t address = 0;
  std::memcpy(&address, octets.data(), sizeof address);
  return address;
}

bool IsDigitIn(char c, unsigned base) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0') < base;
  return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

unsigned DigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

// One part of an address: decimal, octal after a leading 0, hexadecimal after
// 0x. Advances pos past it; false when there is no number or it overflows.
bool ReadPart(const std::string& text, size_t& pos, uint64_t& value) {
  if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
  unsigned base = 10;
  if (text[pos] == '0') {
    base = 8;
    if (pos + 2 < text.size() && (text[pos + 1] | 0x20) == 'x' && IsDigitIn(text[pos + 2], 16)) {
      base = 16;
      pos += 2;
    }
  }
  value = 0;
  while (pos < text.size() && IsDigitIn(text[pos], base)) {
    value = value * base + DigitValue(text[pos++]);
    if (value > 0xFFFFFFFFu) return false;
  }
  return true;
}

}  // namespace

// Accepts what the classic inet_addr accepts: one to four parts ("a.b.c.d",
// "a.b.c" with c filling 16 bits, "a.b" with b filling 24, "a" for all 32),
// each in decimal, octal or hexadecimal, optionally followed by white space
// and anything after it.
uint32_t InetAddr(const std::string& text) {
  std::array<uint64_t, 4> parts{};
  size_t count = 0;
  size_t pos = 0;
  for (;;) {
    if (!ReadPart(text, pos, parts[count])) return kNoAddress;
    ++count;
    if (pos < text.size() && text[pos] == '.') {
      if (count == 4 || parts[count - 1] > 0xFF) return kNoAddress;
      ++pos;
      continue;
    }
    break;
  }
  // What follows the address must start with white space (or the end of a
  // C string: strchr finds the terminator too).
  if (pos < text.size() && std::strchr(" \t\n\v\f\r", text[pos]) == nullptr) return kNoAddress;
  // The last part fills the bytes the earlier parts left.
  const uint64_t lastMax = 0xFFFFFFFFu >> (8 * (count - 1));
  if (parts[count - 1] > lastMax) return kNoAddress;
  uint32_t value = static_cast<uint32_t>(parts[count - 1]);
  for (size_t i = 0; i + 1 < count; ++i) value |= static_cast<uint32_t>(parts[i]) << (24 - 8 * i);
  return FromOctets({static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                     static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

}  // namespace kv::platform
