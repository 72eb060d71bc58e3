// A listed connection as the journal keeps it: made to this computer, it is
// kept as "in"; made from it, as "out".

#include <gtest/gtest.h>

#include "core/ListedConnection.h"
#include "journal/Journal.h"
#include "monitor/JournalRecorder.h"
#include "support/StatusAssertions.h"
#include "support/TempDir.h"

namespace kv::monitor {
namespace {

TEST(JournalRecordOf, KeepsAConnectionMadeToThisComputerAsIncoming) {
  test::TempDir dir("kv journal");
  journal::Journal journal;
  ASSERT_TRUE(test::Succeeded(journal.Open(dir.File("journal.sqlite"), {})));
  std::vector<core::JournalRecord> records;
  // One incoming and one outgoing connection are built with the same start time. Each record's
  // direction is checked before it is stored, and then checked again as the journal reads it back.
  for (const bool incoming : {true, false}) {
    core::ListedConnection row;
    row.Name = incoming ? "sshd" : "ssh";
    row.ProcessId = incoming ? "700" : "4312";
    row.Endpoint = incoming ? "198.51.100.7:50000" : "203.0.113.5:22";
    row.LocalEndpoint = incoming ? "10.0.0.2:22" : "10.0.0.2:41000";
    row.StartTime = 5;
    row.incoming = incoming;
    records.push_back(JournalRecordOf(row, false));
    EXPECT_EQ(records.back().direction,
              incoming ? core::Direction::Incoming : core::Direction::Outgoing);
  }
  // Both records are stored in a single check at one timestamp.
  ASSERT_TRUE(test::Succeeded(journal.RecordCheck(1'800'000'000, records)));
  for (const auto& [program, direction] : {std::pair{"sshd", core::Direction::Incoming},
                                           std::pair{"ssh", core::Direction::Outgoing}}) {
    std::vector<core::JournalRow> rows;
    // Each program's rows are read back by name, and exactly one is expected per program.
    ASSERT_TRUE(test::Succeeded(journal.RowsOf(program, "", &rows)));
    ASSERT_EQ(rows.size(), 1u) << program;
    EXPECT_EQ(rows[0].record.direction, direction) << program;
    // Cell 11 of a journal row shows the direction: "in" for incoming, "out" for outgoing.
    EXPECT_EQ(core::JournalRowCells(rows[0])[11],
              direction == core::Direction::Incoming ? "in" : "out");
  }
}

}  // namespace
}  // namespace kv::monitor
