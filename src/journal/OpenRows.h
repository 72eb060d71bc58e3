#pragma once
// The rows of the journal whose connections are open, as the last check
// and the events since left them: what a check compares with to write only
// what changed.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/JournalRecord.h"

namespace kv::journal {

// What makes a row: program, remote endpoint and process. A RowKey holds
// its texts; a RowKeyView looks at a record's without copying them.
template <typename Text>
struct BasicRowKey {
  Text program;
  Text remoteAddress;
  uint16_t remotePort = 0;
  uint32_t pid = 0;
  uint64_t processStart = 0;

  explicit BasicRowKey(const core::JournalRecord& r)
      : program(r.program),
        remoteAddress(r.remoteAddress),
        remotePort(r.remotePort),
        pid(r.pid),
        processStart(r.processStart) {}
  template <typename Other>
  bool operator==(const BasicRowKey<Other>& other) const {
    return std::string_view(program) == std::string_view(other.program) &&
           std::string_view(remoteAddress) == std::string_view(other.remoteAddress) &&
           remotePort == other.remotePort && pid == other.pid && processStart == other.processStart;
  }
};

using RowKey = BasicRowKey<std::string>;
using RowKeyView = BasicRowKey<std::string_view>;

// Hash and equality over keys and views alike: a check looks its records
// up without making a key of each (two strings copied) first.
struct RowKeyHash {
  using is_transparent = void;
  template <typename Text>
  size_t operator()(const BasicRowKey<Text>& key) const {
    return Hash(key.program, key.remoteAddress, key.remotePort, key.pid, key.processStart);
  }
  static size_t Hash(std::string_view program, std::string_view remoteAddress, uint16_t remotePort,
                     uint32_t pid, uint64_t processStart);
};

struct RowKeyEqual {
  using is_transparent = void;
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    return a == b;
  }
};

struct OpenRow {
  int64_t id = 0;                   // its row in connection_seen
  int64_t lastWritten = 0;          // the row's last_seen in the file
  int64_t lastSeen = 0;             // the last check or event that saw it open
  uint64_t check = 0;               // the number of the last check that saw it
  std::vector<uint16_t> ports;      // local ports of its open connections
  std::vector<uint16_t> seenPorts;  // those the running check has seen
  int64_t newConnections = 0;       // counted by the running check, not written yet
  uint16_t lastPort = 0;
  // What the history's summary needs to add the row's writes up
  // (journal/Summary.h): whether it is summed at all, and under which path
  // and day (first_seen, seconds).
  bool inSummary = false;
  int64_t firstSeen = 0;
  std::string path;
  // The last_seen the summary has of it (seconds; the smallest value when
  // its text is not one UtcText writes), and the latest written since but
  // not summed (refreshes of an open row).
  int64_t summed = std::numeric_limits<int64_t>::min();
  int64_t unsummed = std::numeric_limits<int64_t>::min();
};

class OpenRows {
 public:
  // Starts a check: its number.
  uint64_t NextCheck() { return ++check_; }
  uint64_t CurrentCheck() const { return check_; }
  OpenRow* Find(const RowKeyView& key);
  OpenRow& Add(const RowKey& key, OpenRow row);
  std::unordered_map<RowKey, OpenRow, RowKeyHash, RowKeyEqual>& Rows() { return rows_; }
  // Forgets every row: after a failed write, or a prune that may have
  // removed some. The next check writes each open row again.
  void Clear() { rows_.clear(); }

 private:
  std::unordered_map<RowKey, OpenRow, RowKeyHash, RowKeyEqual> rows_;
  uint64_t check_ = 0;
};

}  // namespace kv::journal
