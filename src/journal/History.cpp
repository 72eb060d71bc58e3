#include "journal/History.h"

namespace kv::journal {
namespace {

// The rows of the period (?1 to ?2, ?6 the start less the refresh lag).
constexpr const char* kPeriod =
    "last_seen >= ?6 AND first_seen <= ?2 AND (ended = 0 OR last_seen >= ?1)";

// With a filter, the lines or rows holding ?5.
std::string Filter(bool filtered) {
  return filtered ? " AND (program LIKE ?5 ESCAPE '\\' OR path LIKE ?5 ESCAPE '\\' OR "
                    "remote_address LIKE ?5 ESCAPE '\\')"
                  : "";
}

// The period's rows by first_seen, disjoint parts that together hold every
// one of them, selecting columns: first seen from ?7 (the start of the day
// the period's lagged start is in) up to the end of the period, but for the
// whole days ?8 to ?9 when the summary holds them (wholeDays); first seen
// before ?7, which must then last into the period and so into another day
// (connection_seen_spanning); and, in a journal that has such rows, those the
// summary leaves out, where the other parts do not find them.
std::string RowParts(const HistoryPlan& plan, const std::string& columns, bool filtered,
                     bool wholeDays) {
  const std::string where = std::string(" AND ") + kPeriod + Filter(filtered);
  const std::string byFirstSeen =
      "SELECT " + columns + " FROM connection_seen INDEXED BY connection_seen_first_seen WHERE ";
  std::string sql;
  if (wholeDays) {
    sql = byFirstSeen + "first_seen >= ?7 AND first_seen < ?8" + where + " UNION ALL " +
          byFirstSeen + "first_seen >= ?9 AND first_seen <= ?2" + where;
  } else {
    sql = byFirstSeen + "first_seen >= ?7 AND first_seen <= ?2" + where;
  }
  sql += " UNION ALL SELECT " + columns +
         " FROM connection_seen INDEXED BY connection_seen_spanning WHERE " + kSpanningSql +
         " AND first_seen < ?7" + where;
  if (plan.oddRows) {
    sql += " UNION ALL SELECT " + columns +
           " FROM connection_seen INDEXED BY connection_seen_odd WHERE NOT " + kInSummarySql +
           " AND ((first_seen < ?7 AND NOT (" + kSpanningSql + "))" +
           (wholeDays ? " OR (first_seen >= ?8 AND first_seen < ?9)" : "") + ")" + where;
  }
  return sql;
}

// Lines of program and remote endpoint from parts, the page ?3 after ?4,
// each marked new when its pair was first seen in or after the period.
std::string Page(const std::string& parts) {
  return "SELECT g.program, g.remote_address, g.remote_port, g.connections, g.first_seen, "
         "g.last_seen, g.suspicious, coalesce(p.first_seen >= ?1, 1) FROM (SELECT program, "
         "remote_address, remote_port, sum(connections) AS connections, min(first_seen) AS "
         "first_seen, max(last_seen) AS last_seen, max(suspicious) AS suspicious FROM (" +
         parts +
         ") GROUP BY program, remote_address, remote_port ORDER BY last_seen DESC, program, "
         "remote_address, remote_port LIMIT ?3 OFFSET ?4) AS g LEFT JOIN pair_seen AS p ON "
         "p.program = g.program AND p.remote_address = g.remote_address AND p.remote_port = "
         "g.remote_port ORDER BY g.last_seen DESC, g.program, g.remote_address, g.remote_port";
}

constexpr const char* kLineColumns =
    "program, remote_address, remote_port, connections, first_seen, last_seen, suspicious";

constexpr const char* kRowColumns =
    "first_seen, last_seen, program, path, sha256, pid, process_start, user, remote_address, "
    "remote_port, local_port, direction, seen_by, ended, suspicious, connections";

}  // namespace

std::string HistorySql(const HistoryPlan& plan, bool filtered) {
  std::string parts;
  for (const SummaryBlocks& b : plan.blocks) {
    parts += std::string("SELECT ") + kLineColumns +
             " FROM history_summary WHERE level = " + std::to_string(b.level) +
             (b.first == b.last ? " AND block = " + std::to_string(b.first)
                                : " AND block BETWEEN " + std::to_string(b.first) + " AND " +
                                      std::to_string(b.last)) +
             Filter(filtered) + " UNION ALL ";
  }
  std::string sql = parts + RowParts(plan, kLineColumns, filtered, plan.wholeDays);
  if (plan.wholeDays) {
    // The summary may hold an open row's last_seen of some minutes ago: the
    // row's own, of those it sums.
    sql += std::string(
               " UNION ALL SELECT program, remote_address, remote_port, 0, NULL, "
               "last_seen, 0 FROM connection_seen INDEXED BY connection_seen_open WHERE "
               "ended = 0 AND first_seen >= ?8 AND first_seen < ?9") +
           (plan.oddRows ? std::string(" AND ") + kInSummarySql : "") + Filter(filtered);
  }
  return Page(sql);
}

std::string HistoryRowsSql(const HistoryPlan& plan, bool filtered) {
  return std::string("SELECT ") + kRowColumns + " FROM (" +
         RowParts(plan, std::string("id, ") + kRowColumns, filtered, false) +
         ") ORDER BY first_seen, id";
}

std::string PlainHistorySql(bool filtered, bool lastSeenIndex) {
  return Page(std::string("SELECT ") + kLineColumns + " FROM connection_seen" +
              (lastSeenIndex ? " INDEXED BY connection_seen_last_seen" : "") + " WHERE " + kPeriod +
              Filter(filtered));
}

std::string PlainHistoryRowsSql(bool filtered) {
  return std::string("SELECT ") + kRowColumns + " FROM connection_seen WHERE " + kPeriod +
         Filter(filtered) + " ORDER BY first_seen, id";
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
