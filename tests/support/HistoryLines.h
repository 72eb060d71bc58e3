#pragma once
// A history page as lines of text, one a group, every field in it: what the
// journal's tests and its benchmark compare with the plain grouping of the
// rows (and with what the sqlite3 tool prints for the same query).

#include <string>
#include <vector>

#include "core/History.h"

namespace kv::test {

inline std::vector<std::string> HistoryLines(const std::vector<core::HistoryGroup>& groups) {
  std::vector<std::string> lines;
  for (const core::HistoryGroup& g : groups) {
    lines.push_back(g.program + "|" + g.remoteAddress + "|" + std::to_string(g.remotePort) + "|" +
                    std::to_string(g.connections) + "|" + g.firstSeen + "|" + g.lastSeen + "|" +
                    (g.suspicious ? "1" : "0") + "|" + (g.isNew ? "1" : "0"));
  }
  return lines;
}

}  // namespace kv::test
