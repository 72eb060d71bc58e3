#include "core/MappedFiles.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace kv::core {
namespace {

// The next field of line up to a space (or the end), and line moved past
// it and the spaces after it.
std::string_view NextField(std::string_view* line) {
  const size_t end = std::min(line->find(' '), line->size());
  const std::string_view field = line->substr(0, end);
  line->remove_prefix(end);
  while (!line->empty() && line->front() == ' ') line->remove_prefix(1);
  return field;
}

template <typename Number>
std::optional<Number> Parse(std::string_view digits, int base) {
  Number value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<MappedFile> ParseLine(std::string_view line) {
  MappedFile mapped;
  const std::string_view range = NextField(&line);
  const std::string_view permissions = NextField(&line);
  const std::string_view offset = NextField(&line);
  const std::string_view device = NextField(&line);
  const std::string_view inode = NextField(&line);
  const size_t dash = range.find('-');
  const size_t colon = device.find(':');
  if (dash == std::string_view::npos || colon == std::string_view::npos ||
      permissions.size() != 4 || !Parse<uint64_t>(offset, 16)) {
    return std::nullopt;
  }
  const auto start = Parse<uint64_t>(range.substr(0, dash), 16);
  const auto end = Parse<uint64_t>(range.substr(dash + 1), 16);
  const auto major = Parse<uint32_t>(device.substr(0, colon), 16);
  const auto minor = Parse<uint32_t>(device.substr(colon + 1), 16);
  const auto index = Parse<uint64_t>(inode, 10);
  if (!start || !end || !major || !minor || !index || *index == 0) return std::nullopt;
  // What is left is the path, spaces and all.
  if (line.empty() || line.front() != '/') return std::nullopt;
  mapped.start = *start;
  mapped.end = *end;
  mapped.executable = permissions[2] == 'x';
  mapped.file = {*major, *minor, *index};
  mapped.path = std::string(line);
  return mapped;
}

}  // namespace

std::vector<MappedFile> ParseMappedFiles(std::string_view maps) {
  std::vector<MappedFile> files;
  while (!maps.empty()) {
    const size_t end = std::min(maps.find('\n'), maps.size());
    if (std::optional<MappedFile> mapped = ParseLine(maps.substr(0, end))) {
      files.push_back(std::move(*mapped));
    }
    maps.remove_prefix(std::min(end + 1, maps.size()));
  }
  return files;
}

}  // namespace kv::core
