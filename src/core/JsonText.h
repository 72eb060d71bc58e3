#pragma once
// JSON texts the program writes (the journal's JSON lines, the evidence's
// files): strings escaped so that any parser reads them back.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::core {

// text as a JSON string, quotes included: '"' and '\' escaped, control
// characters (U+0000 to U+001F, and DEL) as "\u001b" or their short forms
// ("\n", "\t" ...), U+2028 and U+2029 as "\u2028" (JavaScript reads them as
// line ends). A byte that is not part of well-formed UTF-8 becomes U+FFFD,
// the replacement character: JSON holds Unicode text only. (The program's
// own texts already spell such bytes "\xNN" before they get here.)
std::string JsonString(std::string_view text);

// texts as a JSON array of strings: "["a","b"]".
std::string JsonArray(const std::vector<std::string>& texts);

// A flat JSON object built member by member, in the order added.
class JsonObject {
 public:
  JsonObject& Add(std::string_view name, std::string_view text);
  JsonObject& Add(std::string_view name, const char* text) {
    return Add(name, std::string_view(text));
  }
  JsonObject& Add(std::string_view name, int64_t number);
  JsonObject& Add(std::string_view name, bool flag);
  // A member whose value is JSON already (an array, an object).
  JsonObject& AddJson(std::string_view name, std::string json);
  // The object on one line: "{"name":"value",...}".
  std::string Text() const;

 private:
  std::vector<std::pair<std::string, std::string>> members_;  // name, JSON value
};

}  // namespace kv::core
