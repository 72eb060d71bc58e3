#include "core/JournalSettings.h"

#include <charconv>

namespace kv::core {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool PositiveNumber(std::string_view text, int64_t most, int64_t* value) {
  int64_t number = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (problem != std::errc() || end != text.data() + text.size() || number <= 0 || number > most) {
    return false;
  }
  *value = number;
  return true;
}

}  // namespace

bool ParseJournalSettings(std::string_view text, JournalSettings* settings, std::string* error) {
  bool ok = true;
  int lineNumber = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    const size_t equals = line.find('=');
    if (line.empty() || line[0] == '#' || equals == std::string_view::npos) continue;
    const std::string_view name = TrimBlanks(line.substr(0, equals));
    const std::string_view value = TrimBlanks(line.substr(equals + 1));
    int64_t number = 0;
    bool read = true;
    if (name == "journal_max_days") {
      read = PositiveNumber(value, 100000, &number);
      if (read) settings->maxDays = number;
    } else if (name == "journal_max_megabytes") {
      read = PositiveNumber(value, 1 << 20, &number);
      if (read) settings->maxBytes = number << 20;
    }
    if (!read) {
      if (ok)
        *error = "line " + std::to_string(lineNumber) + ": " + std::string(name) +
                 " takes a positive whole number, not \"" + std::string(value) + "\"";
      ok = false;
    }
  }
  return ok;
}

}  // namespace kv::core
