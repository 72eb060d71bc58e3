#pragma once
// The history's query as SQL, shared by the journal and its benchmark
// (which runs the same text in the sqlite3 tool).
//
// A row of connection_seen is in the period from ?1 to ?2 when it was seen
// in it: first seen by ?2, and last seen from ?1 on, or, while it is still
// open, from ?6 on (?1 less kLastSeenRefreshSeconds: its last_seen lags that
// much behind). Lines are the rows of one program and remote endpoint added
// up: their connections, the first first_seen, the last last_seen, and
// suspicious when one is.

#include <string>
#include <string_view>

#include "journal/Summary.h"

namespace kv::journal {

// The history's page over the summary (journal/Summary.h) and plan.
// Parameters: ?1 the period's start and ?2 its end (UTC texts), ?3 the
// page's size, ?4 the lines passed over, and with a filter ?5 its LIKE
// pattern (LikePattern); ?6 to ?9 as HistoryPlan says.
std::string HistorySql(const HistoryPlan& plan, bool filtered);

// Every row behind the history's lines, oldest first: the same parameters
// but the page's (?3, ?4). The columns as Journal::RowsOf reads them.
std::string HistoryRowsSql(const HistoryPlan& plan, bool filtered);

// The same page from connection_seen's rows alone, every row of the period
// grouped: how a journal without a summary (user_version 1, until the
// writer upgrades it) is read, through its index connection_seen_last_seen
// when lastSeenIndex, and what the summary's answers are checked against.
// Parameters ?1 to ?6.
std::string PlainHistorySql(bool filtered, bool lastSeenIndex);
std::string PlainHistoryRowsSql(bool filtered);

// "%text%" with '%', '_' and '\' escaped by '\': the rows holding text,
// letter case of ASCII ignored (SQLite's LIKE).
std::string LikePattern(std::string_view text);

}  // namespace kv::journal
