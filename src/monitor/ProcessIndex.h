#pragma once
// One read of the process table, indexed by identifier, so a verification
// pass asks the system once however many connections it lists.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/ProcessTable.h"

namespace kv::monitor {

// The identifier a capture row names: decimal digits, surrounding spaces
// allowed; nullopt for anything else (signs, other characters, overflow).
std::optional<uint32_t> ParseProcessId(std::string_view text);

class ProcessIndex {
 public:
  // Reads the whole table. False and *error when the table cannot be read;
  // the index is then empty.
  bool Read(platform::ProcessTable& table, platform::PlatformError* error);

  // The process with that identifier, or nullptr when none has it (it ended
  // since the capture). Rows without an identifier are never found.
  const platform::ProcessRow* Find(std::string_view processIdText) const;

  size_t size() const { return rows_.size(); }

 private:
  std::unordered_map<uint32_t, platform::ProcessRow> rows_;
};

}  // namespace kv::monitor
