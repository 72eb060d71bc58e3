#pragma once
// The history's query as SQL, shared by the journal and its benchmark
// (which runs the same text in the sqlite3 tool).

#include <string>
#include <string_view>

namespace kv::journal {

// The query of Journal::History. Parameters: ?1 the period's start and ?2
// its end (UTC texts), ?3 the page's size, ?4 the lines passed over, and
// with a filter ?5 its LIKE pattern (LikePattern); ?6 the start less
// kLastSeenRefreshSeconds (a row still open was seen until now, though its
// last_seen may lag that much behind).
std::string HistorySql(bool filtered);

// Every row behind the history's lines, oldest first: the same parameters
// but the page's (?3, ?4). The columns as Journal::RowsOf reads them.
std::string HistoryRowsSql(bool filtered);

// "%text%" with '%', '_' and '\' escaped by '\': the rows holding text,
// letter case of ASCII ignored (SQLite's LIKE).
std::string LikePattern(std::string_view text);

}  // namespace kv::journal
