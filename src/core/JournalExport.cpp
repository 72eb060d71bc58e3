#include "core/JournalExport.h"

#include "core/CsvText.h"
#include "core/JsonText.h"

namespace kv::core {

std::string JournalCsv(const std::vector<JournalRow>& rows) {
  std::string text = CsvRecord({kJournalColumns.begin(), kJournalColumns.end()});
  for (const JournalRow& row : rows) {
    const auto cells = JournalRowCells(row);
    text += CsvRecord({cells.begin(), cells.end()});
  }
  return text;
}

std::string JournalJsonLines(const std::vector<JournalRow>& rows) {
  std::string text;
  for (const JournalRow& row : rows) {
    const JournalRecord& r = row.record;
    JsonObject object;
    object.Add("first_seen", row.firstSeen)
        .Add("last_seen", row.lastSeen)
        .Add("program", r.program)
        .Add("path", r.path)
        .Add("sha256", r.sha256)
        .Add("pid", static_cast<int64_t>(r.pid))
        .Add("process_start", static_cast<int64_t>(r.processStart))
        .Add("user", r.user)
        .Add("remote_address", r.remoteAddress)
        .Add("remote_port", static_cast<int64_t>(r.remotePort))
        .Add("local_port", static_cast<int64_t>(r.localPort))
        .Add("direction", DirectionText(r.direction))
        .Add("seen_by", SourceText(row.seenBy))
        .Add("ended", row.ended)
        .Add("suspicious", r.suspicious)
        .Add("connections", row.connections);
    text += object.Text();
    text += '\n';
  }
  return text;
}

}  // namespace kv::core
