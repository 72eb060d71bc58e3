#include "core/JsonText.h"

#include <cstdio>

#include "core/Unicode.h"

namespace kv::core {
namespace {

void AppendUnicodeEscape(std::string* out, unsigned codePoint) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", codePoint);
  *out += text;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const unsigned char byte = static_cast<unsigned char>(text[0]);
    if (byte >= 0x80) {
      uint32_t codePoint = 0;
      const size_t length = DecodeUtf8(text, &codePoint);
      if (length == 0) {
        out += "\xef\xbf\xbd";  // U+FFFD
        text.remove_prefix(1);
      } else {
        if (codePoint == 0x2028 || codePoint == 0x2029) {
          AppendUnicodeEscape(&out, codePoint);
        } else {
          out += text.substr(0, length);
        }
        text.remove_prefix(length);
      }
      continue;
    }
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          AppendUnicodeEscape(&out, byte);
        } else {
          out += static_cast<char>(byte);
        }
    }
    text.remove_prefix(1);
  }
  out += '"';
  return out;
}

JsonObject& JsonObject::Add(std::string_view name, std::string_view text) {
  members_.emplace_back(JsonString(name), JsonString(text));
  return *this;
}

JsonObject& JsonObject::AddJson(std::string_view name, std::string json) {
  members_.emplace_back(JsonString(name), std::move(json));
  return *this;
}

std::string JsonArray(const std::vector<std::string>& texts) {
  std::string json = "[";
  for (const std::string& text : texts) {
    if (json.size() > 1) json += ',';
    json += JsonString(text);
  }
  return json + "]";
}

JsonObject& JsonObject::Add(std::string_view name, int64_t number) {
  members_.emplace_back(JsonString(name), std::to_string(number));
  return *this;
}

JsonObject& JsonObject::Add(std::string_view name, bool flag) {
  members_.emplace_back(JsonString(name), flag ? "true" : "false");
  return *this;
}

std::string JsonObject::Text() const {
  std::string text = "{";
  for (size_t i = 0; i < members_.size(); ++i) {
    if (i > 0) text += ',';
    text += members_[i].first;
    text += ':';
    text += members_[i].second;
  }
  text += '}';
  return text;
}

}  // namespace kv::core
