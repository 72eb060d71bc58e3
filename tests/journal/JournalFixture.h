#pragma once
// A journal in a test's own directory, the records the tests hand it, and
// a second connection to its file that reads what was really committed.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/JournalRecord.h"
#include "journal/Journal.h"
#include "support/StatusAssertions.h"
#include "support/TempDir.h"

namespace kv::journal::test {

// 2027-01-15T08:00:00Z, a moment whose second is a multiple of 60.
inline constexpr int64_t kMorning = 1'800'000'000;

inline core::JournalRecord Connection(const std::string& program, const std::string& remote,
                                      uint16_t localPort, uint32_t pid = 1000,
                                      uint16_t remotePort = 443) {
  core::JournalRecord r;
  r.program = program;
  r.path = "/usr/bin/" + program;
  r.sha256 = std::string(64, 'a');
  r.pid = pid;
  r.processStart = 5000 + pid;
  r.user = "alice";
  r.remoteAddress = remote;
  r.remotePort = remotePort;
  r.localPort = localPort;
  return r;
}

// Runs sql on the file through a connection of its own: what is committed.
// Each result row's columns joined by '|', rows by '\n'.
inline std::string Query(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "cannot open " + file;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    out = std::string("error: ") + sqlite3_errmsg(db);
  }
  while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
    if (!out.empty()) out += '\n';
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      if (i > 0) out += '|';
      const unsigned char* text = sqlite3_column_text(statement, i);
      out += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return out;
}

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kv::test::Succeeded(journal_.Open(file_, settings_))); }

  kv::test::TempDir dir_{"kv journal"};
  std::string file_ = dir_.File("journal.sqlite");
  core::JournalSettings settings_;
  Journal journal_;
};

}  // namespace kv::journal::test
