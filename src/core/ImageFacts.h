#pragma once
// What was found of a listed program's image once it was read off the
// window's thread: its SHA-256 and the mark of where it came from. The pass
// of a later check takes them by process and image file, so a program is
// read once and a renamed tool is found by its content.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "core/FileIdentity.h"

namespace kv::core {

struct ImageFacts {
  std::string sha256;  // 64 lower-case hex digits; empty when it could not be read
  // "(deleted)", "(in memory)", ... or "(hash not readable)"; empty for none.
  std::string mark;
  std::optional<std::string> originalName;  // the name its executable was built under
};

// A process (by identifier) running an image file.
struct ImageOf {
  uint32_t pid = 0;
  FileIdentity image;
  bool operator<(const ImageOf& other) const {
    return std::tie(pid, image.volume, image.index) <
           std::tie(other.pid, other.image.volume, other.image.index);
  }
};

using ImageFactsMap = std::map<ImageOf, ImageFacts>;

}  // namespace kv::core
