#include "journal/History.h"

namespace kv::journal {

// The period is read from the index on last_seen, which covers the
// grouped columns: without statistics SQLite would rather walk the unique
// index in group order and fetch every row of the journal from the table,
// some hundred times slower for a day out of a million rows.
namespace {

// The rows of the period (?1 to ?2, ?6 the start less the refresh lag) and,
// with a filter, holding ?5.
std::string PeriodCondition(bool filtered) {
  std::string sql = "last_seen >= ?6 AND first_seen <= ?2 AND (ended = 0 OR last_seen >= ?1)";
  if (filtered) {
    sql +=
        " AND (program LIKE ?5 ESCAPE '\\' OR path LIKE ?5 ESCAPE '\\' OR remote_address LIKE "
        "?5 ESCAPE '\\')";
  }
  return sql;
}

}  // namespace

std::string HistorySql(bool filtered) {
  return "SELECT g.program, g.remote_address, g.remote_port, g.connections, g.first_seen, "
         "g.last_seen, g.suspicious, coalesce(p.first_seen >= ?1, 1) FROM (SELECT program, "
         "remote_address, remote_port, sum(connections) AS connections, min(first_seen) AS "
         "first_seen, max(last_seen) AS last_seen, max(suspicious) AS suspicious FROM "
         "connection_seen INDEXED BY connection_seen_last_seen WHERE " +
         PeriodCondition(filtered) +
         " GROUP BY program, remote_address, remote_port ORDER BY last_seen DESC, program, "
         "remote_address, remote_port LIMIT ?3 OFFSET ?4) AS g LEFT JOIN pair_seen AS p ON "
         "p.program = g.program AND p.remote_address = g.remote_address AND p.remote_port = "
         "g.remote_port ORDER BY g.last_seen DESC, g.program, g.remote_address, g.remote_port";
}

std::string HistoryRowsSql(bool filtered) {
  return "SELECT first_seen, last_seen, program, path, sha256, pid, process_start, user, "
         "remote_address, remote_port, local_port, direction, seen_by, ended, suspicious, "
         "connections FROM connection_seen WHERE " +
         PeriodCondition(filtered) + " ORDER BY first_seen, id";
}

std::string LikePattern(std::string_view text) {
  std::string pattern = "%";
  for (const char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

}  // namespace kv::journal
