// The journal's costs.
//
// Writes: a check of 10,000 new connections, and of 10,000 that stay open,
// as the two threads see it. On the window's thread: the check's rows made
// into journal records and handed to the writer's queue
// (monitor::JournalRecordOf and JournalWriter::SubmitCheck, as
// JournalRecorder::Record does). On the writer's thread: the transaction
// that writes them (Journal::RecordCheck), into a new journal and into one
// of a million rows.
//
// History: the first page and a filter over a million rows, beside the
// sqlite3 tool running the same SQL (the text Journal::History runs, its
// parameters written in) on the same file in the same run. Each answer is
// checked against the tool's, and against the tool's grouping of every row
// of the period (the query of version 1, without the summary). Our figure
// is Journal::History on an open connection: the read transaction, the
// summary's state, the SQL made and prepared, the page read. The tool's is
// given twice: the whole run (start, open, query, print, exit), and its
// query alone as `.timer on` reports it.

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/ListedConnection.h"
#include "core/UtcTime.h"
#include "journal/History.h"
#include "journal/Journal.h"
#include "journal/JournalWriter.h"
#include "monitor/JournalRecorder.h"
#include "support/HistoryLines.h"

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

// The same connections as the window's lists hold them.
std::vector<core::ListedConnection> Listed(int count, int batch) {
  std::vector<core::ListedConnection> rows;
  for (const core::JournalRecord& r : Batch(count, batch)) {
    core::ListedConnection row;
    row.Name = r.program;
    row.ProcessId = std::to_string(r.pid);
    row.Endpoint = r.remoteAddress + ":" + std::to_string(r.remotePort);
    row.LocalEndpoint = "192.0.2.1:" + std::to_string(r.localPort);
    row.Path = r.path;
    row.StartTime = r.processStart;
    row.Sha256 = r.sha256;
    row.User = 1000;
    rows.push_back(std::move(row));
  }
  return rows;
}

bool Fail(const platform::Status& status) {
  fprintf(stderr, "journal_bench: %s\n", status.text().c_str());
  return false;
}

double Max(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The writer's transactions, in a new journal each run.
bool Writes(const std::string& dir, bool* met) {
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
  printf(
      "writer's transaction, 10,000 new connections, new journal: median %.2f ms, max %.2f ms "
      "(goal 20 ms)\n",
      Median(fresh), Max(fresh));
  printf(
      "writer's transaction, 10,000 steady connections: median %.2f ms, 99th %.2f ms, max %.2f "
      "ms (goal 2 ms)\n",
      Median(steady), steady[steady.size() * 99 / 100], steady.back());
  *met = *met && Median(fresh) <= 20 && Median(steady) <= 2;
  return true;
}

// The window thread's share: the check's rows made records and handed over,
// as JournalRecorder::Record does; then the wait for the writer (not the
// window's: Flush is the bench's).
bool HandOver(const std::string& dir, bool* met) {
  std::unique_ptr<journal::JournalWriter> writer;
  const std::string file = dir + "/handed.sqlite";
  if (platform::Status started = journal::JournalWriter::Start(
          [file](journal::Journal* journal) { return journal->Open(file, {}); }, &writer);
      !started) {
    return Fail(started);
  }
  std::vector<double> handed, written;
  for (int run = 0; run < 5; ++run) {
    const auto rows = Listed(10000, 100 + run);
    const auto start = Clock::now();
    std::vector<core::JournalRecord> records;
    records.reserve(rows.size());
    for (const core::ListedConnection& row : rows) {
      records.push_back(monitor::JournalRecordOf(row, false));
    }
    writer->SubmitCheck(kStart + run, std::move(records));
    (void)writer->TakeNewFailure();
    const auto handedAt = Clock::now();
    writer->Flush();
    handed.push_back(Milliseconds(handedAt - start));
    written.push_back(Milliseconds(Clock::now() - handedAt));
    if (auto failure = writer->TakeNewFailure()) return Fail(*failure);
  }
  printf(
      "window thread, 10,000 new connections made records and handed to the writer: median %.2f "
      "ms, max %.2f ms (goal 20 ms); the writer then took %.2f ms more\n",
      Median(handed), Max(handed), Median(written));
  *met = *met && Median(handed) <= 20;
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

// 10,000 new connections written into the million rows, five checks.
bool WritesIntoMillion(const std::string& file, bool* met) {
  journal::Journal journal;
  if (platform::Status opened = journal.Open(file, {}); !opened) return Fail(opened);
  std::vector<double> times;
  for (int run = 0; run < 5; ++run) {
    const auto records = Batch(10000, 200 + run);
    const auto start = Clock::now();
    if (platform::Status done = journal.RecordCheck(kStart + 60 + run, records); !done) {
      return Fail(done);
    }
    times.push_back(Milliseconds(Clock::now() - start));
  }
  printf(
      "writer's transaction, 10,000 new connections into the million rows: median %.2f ms, max "
      "%.2f ms (goal 20 ms)\n",
      Median(times), Max(times));
  *met = *met && Median(times) <= 20;
  return true;
}

// sql with the parameters of query and plan written in, for the sqlite3 tool.
std::string Literal(std::string sql, const core::HistoryQuery& q, const journal::HistoryPlan& p) {
  const auto put = [&sql](const std::string& name, const std::string& value) {
    for (size_t at; (at = sql.find(name)) != std::string::npos;)
      sql.replace(at, name.size(), value);
  };
  const auto text = [](const std::string& value) { return "'" + value + "'"; };
  put("?9", text(p.wholeTo));
  put("?8", text(p.wholeFrom));
  put("?7", text(p.rowsFrom));
  put("?6", text(p.lagged));
  put("?5", text(journal::LikePattern(q.filter)));
  put("?4", std::to_string(q.offset));
  put("?3", std::to_string(q.limit));
  put("?2", text(p.to));
  put("?1", text(p.from));
  return sql + ";\n";
}

struct ToolRun {
  double whole = -1;  // ms, the process from start to exit
  double query = -1;  // ms, `.timer on`'s real time of the query
  std::vector<std::string> lines;
};

// The sqlite3 tool reading file with script, its output kept.
ToolRun RunTool(const std::string& tool, const std::string& dir, const std::string& file,
                const std::string& sql) {
  const std::string script = dir + "/query.sql";
  const std::string out = dir + "/query.out";
  std::ofstream(script) << ".timer on\n" << sql;
  std::ofstream(out).flush();
  ToolRun run;
  run.whole = TimeProgram({tool, "-readonly", "-init", script, file, ".quit"}, out.c_str());
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Run Time: real ", 0) == 0) {
      run.query = std::stod(line.substr(15)) * 1000;
    } else {
      run.lines.push_back(line);
    }
  }
  return run;
}

bool Query(const std::string& dir, const std::string& file, const std::string& tool,
           const char* what, const core::HistoryQuery& query, double goal, bool* met) {
  journal::Journal journal;
  if (platform::Status opened = journal.OpenToRead(file); !opened) return Fail(opened);
  std::string sql;
  journal::HistoryPlan plan;
  if (platform::Status made = journal.HistoryText(query, &sql, &plan); !made) return Fail(made);
  const std::string literal = Literal(sql, query, plan);
  std::vector<double> ours, whole, alone;
  std::vector<core::HistoryGroup> groups;
  std::vector<std::string> toolLines;
  for (int run = 0; run < 5; ++run) {
    const auto start = Clock::now();
    if (platform::Status done = journal.History(query, &groups); !done) return Fail(done);
    ours.push_back(Milliseconds(Clock::now() - start));
    if (!tool.empty()) {
      ToolRun ran = RunTool(tool, dir, file, literal);
      whole.push_back(ran.whole);
      alone.push_back(ran.query);
      toolLines = std::move(ran.lines);
    }
  }
  printf("%-30s %3zu lines  ours %6.1f ms (first %6.1f)", what, groups.size(), Median(ours),
         ours.front());
  if (!whole.empty()) {
    printf("  sqlite3 %6.1f ms, its query alone %6.1f ms", Median(whole), Median(alone));
  }
  if (goal > 0) printf("  (goal %.0f ms)", goal);
  printf("\n");
  *met = *met && (goal <= 0 || Median(ours) <= goal);
  if (tool.empty()) return true;
  // The same answer: ours, the tool's of the same SQL, and the tool's
  // grouping of every row of the period.
  const ToolRun plain =
      RunTool(tool, dir, file,
              Literal(journal::PlainHistorySql(!query.filter.empty(), false), query, plan));
  const bool same = kv::test::HistoryLines(groups) == toolLines && toolLines == plain.lines;
  printf("%-30s every row grouped, in sqlite3: %.1f ms (%.1f ms its query); answers %s\n", "",
         plain.whole, plain.query, same ? "the same" : "DIFFER");
  if (!same) *met = false;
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
  const std::string tool = FindProgram({"/usr/bin/sqlite3", "/bin/sqlite3"});
  if (tool.empty()) printf("no sqlite3 tool (Debian package sqlite3): our figures alone\n");
  bool met = true;
  // "journal_bench writes": the writes alone.
  const bool writesOnly = argc > 1 && std::string(argv[1]) == "writes";
  bool ok = Writes(dir, &met) && HandOver(dir, &met);
  if (ok && !writesOnly) {
    const int64_t from = kStart - 91 * kDay, to = kStart, day = kStart - kDay;
    ok = Fill(file) &&
         Query(dir, file, tool, "first page, all 1,000,000 rows", {from, to, "", 0, 100}, 200,
               &met) &&
         Query(dir, file, tool, "first page, the last day", {day, to, "", 0, 100}, 200, &met) &&
         Query(dir, file, tool, "filter \"prog42\", all rows", {from, to, "prog42", 0, 100}, 100,
               &met) &&
         Query(dir, file, tool, "filter \"198.18.3.\", last day", {day, to, "198.18.3.", 0, 100},
               100, &met) &&
         Query(dir, file, tool, "page 20, all rows", {from, to, "", 2000, 100}, 0, &met) &&
         WritesIntoMillion(file, &met);
  }
  std::filesystem::remove_all(dir);
  if (ok && !met) printf("a goal was missed\n");
  return ok && met ? 0 : 1;
}
