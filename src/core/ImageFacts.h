#pragma once
// What was found of a listed program's image once it was read off the
// window's thread: its SHA-256 and the mark of where it came from. The pass
// of a later check takes them by process and image file, so a program is
// read once and a renamed tool is found by its content.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

#include "core/FileIdentity.h"
#include "core/KnownTools.h"
#include "core/SharedText.h"

namespace kv::core {

struct ImageFacts {
  SharedText sha256;  // 64 lower-case hex digits; empty when it could not be read
  // "(deleted)", "(in memory)", ... or "(hash not readable)"; empty for none.
  SharedText mark;
  std::optional<std::string> originalName;  // the name its executable was built under
  // The program the process runs when its image is the program interpreter
  // run as the program ("ld.so /tmp/svchost"): its path as the system gave
  // it, which the row shows, with its file name, instead of the loader's.
  // The hash and mark are then the program's. Empty when the image is the
  // program.
  std::string program = {};
  // What the known tools make of the hash and the original name, where
  // whoever keeps the facts matched them once (the pass matches them itself
  // otherwise): a check then looks up no hash for each of its rows.
  std::optional<KnownToolMatch> knownTool = std::nullopt;
  // A reading that failed is not the last word (the file may have been
  // changed while it was read, or the capture helper was not to be had):
  // from this moment on, in the keeper's clock (milliseconds), it is read
  // again. 0 for a reading that succeeded.
  int64_t readAgainAtMs = 0;
};

// A process running an image file. The process is its identifier and when
// it started: an identifier is reused, and a program whose file was
// rewritten in place (same file, other content) and started again under the
// identifier of one read before must be read afresh. So must one that
// rewrites the file it runs and runs it again itself (same identifier, same
// start): the file's change time tells the two apart.
struct ImageOf {
  uint32_t pid = 0;
  FileIdentity image;
  uint64_t start = 0;   // in the system's unit, as the rows give it; 0 when unknown
  int64_t changed = 0;  // the file's change time, as the rows give it; 0 when unknown
  bool operator==(const ImageOf&) const = default;
  bool operator<(const ImageOf& other) const {
    return std::tie(pid, start, image.volume, image.index, changed) <
           std::tie(other.pid, other.start, other.image.volume, other.image.index, other.changed);
  }
};

struct ImageOfHash {
  size_t operator()(const ImageOf& of) const {
    size_t hash = std::hash<uint64_t>()(of.image.index);
    for (const uint64_t part :
         {of.image.volume, uint64_t{of.pid}, of.start, static_cast<uint64_t>(of.changed)}) {
      hash = hash * 1099511628211ull ^ std::hash<uint64_t>()(part);
    }
    return hash;
  }
};

// Looked up for every listed row of every check: by hash, not by order.
using ImageFactsMap = std::unordered_map<ImageOf, ImageFacts, ImageOfHash>;

}  // namespace kv::core
