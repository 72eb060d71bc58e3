#include "journal/History.h"

namespace kv::journal {

// The period is read from the index on last_seen, which covers the
// grouped columns: without statistics SQLite would rather walk the unique
// index in group order and fetch every row of the journal from the table,
// some hundred times slower for a day out of a million rows.
std::string HistorySql(bool filtered) {
  std::string sql =
      "SELECT g.program, g.remote_address, g.remote_port, g.connections, g.first_seen, "
      "g.last_seen, g.suspicious, coalesce(p.first_seen >= ?1, 1) FROM (SELECT program, "
      "remote_address, remote_port, sum(connections) AS connections, min(first_seen) AS "
      "first_seen, max(last_seen) AS last_seen, max(suspicious) AS suspicious FROM "
      "connection_seen INDEXED BY connection_seen_last_seen WHERE last_seen >= ?6 AND first_seen "
      "<= ?2 AND (ended = 0 OR last_seen >= "
      "?1)";
  if (filtered) {
    sql +=
        " AND (program LIKE ?5 ESCAPE '\\' OR path LIKE ?5 ESCAPE '\\' OR remote_address LIKE "
        "?5 ESCAPE '\\')";
  }
  sql +=
      " GROUP BY program, remote_address, remote_port ORDER BY last_seen DESC, program, "
      "remote_address, remote_port LIMIT ?3 OFFSET ?4) AS g LEFT JOIN pair_seen AS p ON "
      "p.program = g.program AND p.remote_address = g.remote_address AND p.remote_port = "
      "g.remote_port ORDER BY g.last_seen DESC, g.program, g.remote_address, g.remote_port";
  return sql;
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
