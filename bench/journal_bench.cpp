// The journal's costs: a check's writes at 10,000 connections (new, then
// steady), and the history's first page and filter over a million rows,
// beside the sqlite3 tool running the same query on the same file in the
// same run (its time includes starting the tool).

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/UtcTime.h"
#include "journal/History.h"
#include "journal/Journal.h"

namespace kv::bench {
namespace {

constexpr int64_t kStart = 1'800'000'000;
constexpr int64_t kDay = 86400;

core::JournalRecord Record(int i, int batch) {
  core::JournalRecord r;
  r.program = "prog" + std::to_string(i % 500);
  r.path = "/usr/lib/" + r.program + "/bin/" + r.program;
  r.sha256 = std::string(64, 'c');
  r.pid = static_cast<uint32_t>(batch * 10000 + i);
  r.processStart = 1000 + static_cast<uint64_t>(batch);
  r.user = "user";
  const int remote = i % 5000;
  r.remoteAddress = "198.18." + std::to_string(remote / 250) + "." + std::to_string(remote % 250);
  r.remotePort = 443;
  r.localPort = static_cast<uint16_t>(20000 + i % 40000);
  return r;
}

std::vector<core::JournalRecord> Batch(int count, int batch) {
  std::vector<core::JournalRecord> records;
  for (int i = 0; i < count; ++i) records.push_back(Record(i, batch));
  return records;
}

bool Fail(const platform::Status& status) {
  fprintf(stderr, "journal_bench: %s\n", status.text().c_str());
  return false;
}

bool Writes(const std::string& dir) {
  std::vector<double> fresh, steady;
  for (int run = 0; run < 5; ++run) {
    const std::string file = dir + "/writes-" + std::to_string(run) + ".sqlite";
    journal::Journal journal;
    if (platform::Status opened = journal.Open(file, {}); !opened) return Fail(opened);
    const auto records = Batch(10000, run);
    auto start = Clock::now();
    if (platform::Status done = journal.RecordCheck(kStart, records); !done) return Fail(done);
    fresh.push_back(Milliseconds(Clock::now() - start));
    for (int second = 1; second <= 120; ++second) {
      start = Clock::now();
      if (platform::Status done = journal.RecordCheck(kStart + second, records); !done) {
        return Fail(done);
      }
      steady.push_back(Milliseconds(Clock::now() - start));
    }
  }
  std::sort(steady.begin(), steady.end());
  printf("check of 10,000 new connections: median %.2f ms, max %.2f ms (goal 20 ms)\n",
         Median(fresh), *std::max_element(fresh.begin(), fresh.end()));
  printf(
      "check of 10,000 steady connections: median %.2f ms, 99th %.2f ms, max %.2f ms (goal 2 ms)\n",
      Median(steady), steady[steady.size() * 99 / 100], steady.back());
  return true;
}

// A million rows: 100 checks over 90 days, 10,000 processes each, 500
// programs and 5,000 remote endpoints.
bool Fill(const std::string& file) {
  journal::Journal journal;
  if (platform::Status opened = journal.Open(file, {}); !opened) return Fail(opened);
  const auto start = Clock::now();
  for (int batch = 0; batch < 100; ++batch) {
    const int64_t at = kStart - 90 * kDay + batch * (90 * kDay / 100);
    if (platform::Status done = journal.RecordCheck(at, Batch(10000, batch)); !done)
      return Fail(done);
  }
  if (platform::Status done = journal.RecordCheck(kStart, {}); !done) return Fail(done);
  printf("filled 1,000,000 rows in %.0f ms; file %.1f MB\n", Milliseconds(Clock::now() - start),
         static_cast<double>(std::filesystem::file_size(file)) / (1 << 20));
  return true;
}

// The query text with its parameters written in, for the sqlite3 tool.
std::string Literal(const core::HistoryQuery& q) {
  std::string sql = journal::HistorySql(!q.filter.empty());
  const auto put = [&sql](const std::string& name, const std::string& value) {
    for (size_t at; (at = sql.find(name)) != std::string::npos;)
      sql.replace(at, name.size(), value);
  };
  put("?6", "'" + core::UtcText(q.from - journal::kLastSeenRefreshSeconds) + "'");
  put("?5", "'" + journal::LikePattern(q.filter) + "'");
  put("?4", std::to_string(q.offset));
  put("?3", std::to_string(q.limit));
  put("?2", "'" + core::UtcText(q.to) + "'");
  put("?1", "'" + core::UtcText(q.from) + "'");
  return sql + ";\n";
}

bool Query(const std::string& dir, const std::string& file, const std::string& sqliteTool,
           const char* what, const core::HistoryQuery& query) {
  journal::Journal journal;
  if (platform::Status opened = journal.Open(file, {}); !opened) return Fail(opened);
  std::vector<double> ours, theirs;
  std::vector<core::HistoryGroup> groups;
  const std::string script = dir + "/query.sql";
  FILE* out = fopen(script.c_str(), "w");
  fputs(Literal(query).c_str(), out);
  fclose(out);
  for (int run = 0; run < 5; ++run) {
    const auto start = Clock::now();
    if (platform::Status done = journal.History(query, &groups); !done) return Fail(done);
    ours.push_back(Milliseconds(Clock::now() - start));
    if (!sqliteTool.empty()) {
      theirs.push_back(
          TimeProgram({sqliteTool, "-readonly", "-init", script, file, ".quit"}, "/dev/null"));
    }
  }
  printf("%-34s %3zu lines  ours %7.1f ms", what, groups.size(), Median(ours));
  if (!theirs.empty() && Median(theirs) > 0) {
    printf("  sqlite3 %7.1f ms  ratio %.2f", Median(theirs), Median(ours) / Median(theirs));
  }
  printf("\n");
  return true;
}

}  // namespace
}  // namespace kv::bench

int main(int argc, char** argv) {
  using namespace kv::bench;
  char pattern[] = "/tmp/kv-journal-bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = pattern;
  const std::string file = dir + "/journal.sqlite";
  const std::string sqliteTool = FindProgram({"/usr/bin/sqlite3", "/bin/sqlite3"});
  if (sqliteTool.empty()) printf("no sqlite3 tool (Debian package sqlite3): our figures alone\n");
  // "journal_bench writes": the writes alone.
  const bool writesOnly = argc > 1 && std::string(argv[1]) == "writes";
  bool ok = Writes(dir) && (writesOnly || Fill(file));
  if (writesOnly) {
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
  }
  const int64_t from = kStart - 91 * kDay, to = kStart, day = kStart - kDay;
  ok = ok &&
       Query(dir, file, sqliteTool, "first page, all 1,000,000 rows", {from, to, "", 0, 100}) &&
       Query(dir, file, sqliteTool, "first page, the last day", {day, to, "", 0, 100}) &&
       Query(dir, file, sqliteTool, "filter \"prog42\", all rows", {from, to, "prog42", 0, 100}) &&
       Query(dir, file, sqliteTool, "filter \"198.18.3.\", last day",
             {day, to, "198.18.3.", 0, 100}) &&
       Query(dir, file, sqliteTool, "page 20, all rows", {from, to, "", 2000, 100});
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
