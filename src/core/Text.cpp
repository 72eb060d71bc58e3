#include "core/Text.h"

#include <algorithm>
#include <cstdint>

#include "core/Unicode.h"

namespace kv::core {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void AppendHexByte(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

// "\u202e", or "\U000e0041" past the first 65536 code points.
void AppendCodePoint(std::string& out, uint32_t codePoint) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const bool wide = codePoint > 0xFFFF;
  out += wide ? "\\U" : "\\u";
  for (int shift = wide ? 28 : 12; shift >= 0; shift -= 4)
    out += kDigits[(codePoint >> shift) & 0xF];
}

// Characters that would break a row into two lines.
bool BreaksTheLine(uint32_t c) { return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

}  // namespace

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string EscapeForDisplay(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    uint32_t codePoint = 0;
    const size_t length = DecodeUtf8(bytes, &codePoint);
    if (length == 0) {
      AppendHexByte(out, static_cast<unsigned char>(bytes.front()));
      bytes.remove_prefix(1);
      continue;
    }
    if (codePoint < 0x20 || codePoint == 0x7F) {
      AppendHexByte(out, static_cast<unsigned char>(codePoint));
    } else if (BreaksTheLine(codePoint) || IsFormatCharacter(codePoint)) {
      AppendCodePoint(out, codePoint);
    } else {
      out.append(bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  return out;
}

std::string WithoutFormatCharacters(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    uint32_t codePoint = 0;
    // A byte that is not UTF-8 is no character: it stays.
    const size_t length = std::max<size_t>(DecodeUtf8(bytes, &codePoint), 1);
    if (length == 1 || !IsFormatCharacter(codePoint)) out.append(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
  return out;
}

}  // namespace kv::core
