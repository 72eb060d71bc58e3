#pragma once
// What the journal keeps of the connections: the record a check or a kernel
// event hands it (one connection), the row it stores (one program, remote
// endpoint and process, however many connections that pair made), and the
// names of the stored columns, which the exports write as their header.

#include <array>
#include <cstdint>
#include <string>

namespace kv::core {

enum class Direction {
  Outgoing,  // this computer connected to the remote one
  Incoming,  // the remote computer connected to this one
};

// How the journal came to know of a connection.
enum class JournalSource {
  Check,  // a check of the connection table found it open
  Event,  // the kernel reported it as it was made
};

// One connection as a check (or an event) saw it. The texts are as the lists
// show them (made fit to show); the journal stores them as given.
struct JournalRecord {
  std::string program;  // the name the program list shows, or a placeholder
  std::string path;     // the executable's path; may be empty
  std::string sha256;   // of the executable, 64 hex digits; empty when unknown
  uint32_t pid = 0;
  uint64_t processStart = 0;  // with pid, tells a process from a later one with its identifier
  std::string user;           // the process's user, as a name or a number
  std::string remoteAddress;  // "203.0.113.7", "2001:db8::1"
  uint16_t remotePort = 0;
  uint16_t localPort = 0;  // tells the connections of one pair apart
  Direction direction = Direction::Outgoing;
  bool suspicious = false;  // the program is on the list of intruder tools
  // Events only: the kernel reported this connection's end, not its making.
  bool ended = false;
};

// One stored row of the table connection_seen.
struct JournalRow {
  std::string firstSeen;  // UTC, "2026-12-13T15:42:22Z"
  std::string lastSeen;
  JournalRecord record;  // the last connection seen (its local port, direction ...)
  JournalSource seenBy = JournalSource::Check;  // how the row was first seen
  bool ended = false;                           // none of its connections is open any more
  int64_t connections = 0;                      // how many connections the pair made
};

// The columns of connection_seen, in the order the exports write them.
inline constexpr std::array<const char*, 16> kJournalColumns = {
    "first_seen",    "last_seen", "program",        "path",        "sha256",     "pid",
    "process_start", "user",      "remote_address", "remote_port", "local_port", "direction",
    "seen_by",       "ended",     "suspicious",     "connections"};

// "out" or "in"; "event" or "check": the stored spelling.
const char* DirectionText(Direction direction);
const char* SourceText(JournalSource source);

// A row as its column texts, in the order of kJournalColumns; numbers in
// decimal, flags as "0" or "1".
std::array<std::string, kJournalColumns.size()> JournalRowCells(const JournalRow& row);

}  // namespace kv::core
