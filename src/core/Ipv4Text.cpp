#include "core/Ipv4Text.h"

#include <array>
#include <cstring>

namespace kv::core {

std::string Ipv4Text(uint32_t address) {
  std::array<uint8_t, 4> octets{};
  std::memcpy(octets.data(), &address, sizeof address);
  std::string text;
  for (size_t i = 0; i < octets.size(); ++i) {
    if (i > 0) text += '.';
    text += std::to_string(octets[i]);
  }
  return text;
}

}  // namespace kv::core
