#pragma once
// Bytes as lower-case hexadecimal digits, two a byte.

#include <cstddef>
#include <string>

namespace kv::core {

inline std::string HexText(const unsigned char* bytes, size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

}  // namespace kv::core
