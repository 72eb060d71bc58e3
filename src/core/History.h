#pragma once
// What the history shows: the connections of a period, one line per program
// and remote endpoint, and what asks for them.

#include <cstdint>
#include <string>

namespace kv::core {

struct HistoryQuery {
  int64_t from = 0;  // seconds since 1970 UTC: pairs seen at any moment from here ...
  int64_t to = 0;    // ... to here, both included
  // Only rows whose program, path or remote address holds this text (letter
  // case of ASCII ignored); empty for all.
  std::string filter;
  int64_t offset = 0;   // lines of the answer to pass over (the pages before)
  int64_t limit = 100;  // lines at most (a page)
};

// One program and remote endpoint over the period.
struct HistoryGroup {
  std::string program;
  std::string remoteAddress;
  uint16_t remotePort = 0;
  int64_t connections = 0;  // made over the rows of the period
  std::string firstSeen;    // UTC text, over the rows of the period
  std::string lastSeen;
  bool suspicious = false;
  // Never seen before the period: the program had not talked to this remote
  // endpoint before.
  bool isNew = false;
};

}  // namespace kv::core
