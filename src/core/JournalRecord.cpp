#include "core/JournalRecord.h"

namespace kv::core {

const char* DirectionText(Direction direction) {
  return direction == Direction::Incoming ? "in" : "out";
}

const char* SourceText(JournalSource source) {
  return source == JournalSource::Event ? "event" : "check";
}

std::array<std::string, kJournalColumns.size()> JournalRowCells(const JournalRow& row) {
  const JournalRecord& r = row.record;
  return {row.firstSeen,
          row.lastSeen,
          r.program,
          r.path,
          r.sha256,
          std::to_string(r.pid),
          std::to_string(r.processStart),
          r.user,
          r.remoteAddress,
          std::to_string(r.remotePort),
          std::to_string(r.localPort),
          DirectionText(r.direction),
          SourceText(row.seenBy),
          row.ended ? "1" : "0",
          r.suspicious ? "1" : "0",
          std::to_string(row.connections)};
}

}  // namespace kv::core
