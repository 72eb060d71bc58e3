#include "core/Ipv4Text.h"

#include <array>
#include <charconv>
#include <cstring>

namespace kv::core {

std::string Ipv4Text(uint32_t address) {
  std::array<uint8_t, 4> octets{};
  std::memcpy(octets.data(), &address, sizeof address);
  char text[16];  // "255.255.255.255"
  char* end = text;
  for (size_t i = 0; i < octets.size(); ++i) {
    if (i > 0) *end++ = '.';
    end = std::to_chars(end, text + sizeof text, octets[i]).ptr;
  }
  return std::string(text, end);
}

}  // namespace kv::core
