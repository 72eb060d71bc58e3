// Row text, character by character.
#include <gtest/gtest.h>

#include "probe/TraceRow.h"

namespace kv::probe {
namespace {

TEST(TraceRowTest, FieldsArePaddedToFourEightAndSixteen) {
  struct Case {
    int32_t hop;
    const char* time;
    const char* address;
    const char* name;
    const char* row;
  } const cases[] = {
      {3, "12 ms", "10.0.0.1", "", "3   12 ms   10.0.0.1        "},
      {1, "1 ms", "127.0.0.1", "localhost", "1   1 ms    127.0.0.1       localhost"},
      {50, "2500 ms", "255.255.255.255", "r.example", "50  2500 ms 255.255.255.255 r.example"},
      {2, "Timeout", "", "", "2   Timeout                 "},
      {7, "Unreach", "10.213.2.2", "r2.trace.test", "7   Unreach 10.213.2.2      r2.trace.test"},
      // Too long for its field: kept whole, not cut.
      {12345, "123456789", "1", "", "123451234567891               "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildTraceRow(c.hop, c.time, c.address, c.name), c.row);
  }
}

}  // namespace
}  // namespace kv::probe
