#include "core/Ipv4Text.h"

#include <array>
#include <charconv>
#include <cstring>

namespace kv::core {

std::string Ipv4Text(uint32_t address) {
  std::array<uint8_t, 4> octets{};
  std::memcpy(octets.data(), &address, sizeof address);
  std::string text;
  text.reserve(15);  // "255.255.255.255"
  for (size_t i = 0; i < octets.size(); ++i) {
    if (i > 0) text += '.';
    char digits[3];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, octets[i]).ptr);
  }
  return text;
}

}  // namespace kv::core
