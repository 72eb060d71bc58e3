/*
 * Encodes any bytes as one protocol field and decodes the field back. EscapeField percent-escapes
 * bytes up to space, DEL and "%", and UnescapeField checks and reverses that. The Optional pair
 * adds "-" for a missing value, while special forms keep a value of "-" and an empty value apart
 * from missing.
 */
#include "core/FieldText.h"

namespace kv::core {
namespace {

// Bytes 0x80 and above pass through unescaped; only control bytes, space, DEL and the escape sign
// itself become %XX.
bool MustEscape(unsigned char c) { return c <= ' ' || c == 0x7f || c == '%'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string EscapeField(std::string_view value) {
  // A value of "-" is escaped so it cannot be read as missing, and an empty value becomes a lone
  // "%", since an empty field would break the line's splitting.
  if (value == kMissingField) return "%2D";
  if (value.empty()) return "%";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(value.size());
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (MustEscape(byte)) {
      text += '%';
      // For example, a space (byte 0x20) becomes "%20", and "%" becomes "%25".
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    } else {
      text += c;
    }
  }
  return text;
}

bool UnescapeField(std::string_view field, std::string* value) {
  value->clear();
  // The lone "%" must be tested before the loop, which would reject it as a cut-off escape.
  if (field == "%") return true;
  if (field.empty() || field == kMissingField) return false;
  value->reserve(field.size());
  for (size_t i = 0; i < field.size();) {
    // The bytes up to the next escape go in at once.
    size_t plain = i;
    while (plain < field.size() && field[plain] != '%') {
      // A raw byte that EscapeField would have escaped makes the field invalid.
      if (MustEscape(static_cast<unsigned char>(field[plain]))) return false;
      ++plain;
    }
    value->append(field.substr(i, plain - i));
    if (plain == field.size()) break;
    // An escape needs two digits after "%": for "a%4", plain is 1, and 1 + 2 >= 3 fails.
    if (plain + 2 >= field.size()) return false;
    const int high = HexValue(field[plain + 1]);
    const int low = HexValue(field[plain + 2]);
    // Lower-case hex digits fail, matching the upper-case digits EscapeField writes.
    if (high < 0 || low < 0) return false;
    *value += static_cast<char>(high * 16 + low);
    i = plain + 3;
  }
  return true;
}

std::string OptionalTextField(const std::optional<std::string>& value) {
  return value ? EscapeField(*value) : std::string(kMissingField);
}

bool ParseOptionalTextField(std::string_view field, std::optional<std::string>* value) {
  // This is tested before UnescapeField, which returns false for "-".
  if (field == kMissingField) {
    value->reset();
    return true;
  }
  std::string text;
  if (!UnescapeField(field, &text)) return false;
  *value = std::move(text);
  return true;
}

}  // namespace kv::core
