#pragma once
// What the history window lists: the lines made from the journal's groups
// (core/History.h), their texts and marks, and the pages asked for so far.
// Plain C++: the window shows the lines, the behaviour asks the journal.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/History.h"

namespace kv::core {

// One program and remote endpoint as a line of the history list.
struct HistoryLine {
  std::string program;
  std::string remote;       // "203.0.113.7:443", "[2001:db8::1]:443"
  std::string connections;  // the count, in decimal
  std::string firstSeen;    // UTC as stored, shown as "2026-12-13 15:42:22"
  std::string lastSeen;
  std::string mark;         // "new" for a pair never seen before the period, else empty
  bool suspicious = false;  // drawn in red
};

HistoryLine HistoryLineOf(const HistoryGroup& group);

// "2026-12-13T15:42:22Z" as "2026-12-13 15:42:22": the stored UTC moment,
// easier to read. Any other text is shown as it is.
std::string HistoryTimeText(const std::string& stored);

// The period the window opens on: since watch mode was last switched on
// ("ON"), else the last 24 hours before now.
int64_t DefaultHistoryStart(std::optional<int64_t> watchOnSince, int64_t now);

// The pages of one question (a period and a filter), in the order they came.
// Each new question gets a new ticket; an answer to an older ticket, or to a
// page already listed, is dropped, so a slow answer to what the user typed
// before never replaces what they typed since.
class HistoryListing {
 public:
  explicit HistoryListing(int64_t pageSize = 100) : pageSize_(pageSize) {}

  // Starts over with a new question; the query for its first page.
  HistoryQuery Ask(int64_t from, int64_t to, std::string filter);
  uint64_t Ticket() const { return ticket_; }
  // The query for the page after those listed.
  HistoryQuery NextPage() const;
  // The question without paging: what an export writes.
  const HistoryQuery& Question() const { return question_; }

  // An answer to page `offset` of ticket: true when it is added to Lines().
  bool Take(uint64_t ticket, int64_t offset, const std::vector<HistoryGroup>& groups);
  const std::vector<HistoryLine>& Lines() const { return lines_; }
  // The last page was full: the next may hold more.
  bool MayHaveMore() const { return mayHaveMore_; }

 private:
  int64_t pageSize_;
  uint64_t ticket_ = 0;
  HistoryQuery question_;
  std::vector<HistoryLine> lines_;
  bool mayHaveMore_ = false;
};

}  // namespace kv::core
