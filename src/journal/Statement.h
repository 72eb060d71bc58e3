#pragma once
// A prepared SQLite statement that finalizes itself, with the few calls the
// journal makes on one.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::journal {

class Statement {
 public:
  Statement() = default;
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Prepares sql on db (kept for the connection's life); false and *error
  // when SQLite refuses it.
  bool Prepare(sqlite3* db, std::string_view sql, std::string* error);

  // The text is copied: it may go before the statement runs.
  Statement& Bind(int index, std::string_view text);
  // The text is not copied: it must stay until the statement is reset.
  Statement& BindKept(int index, std::string_view text);
  Statement& Bind(int index, int64_t number);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(statement_); }
  // Ready to run again, every value unbound.
  void Reset();

  int64_t Number(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string Text(int column) const;
  sqlite3_stmt* Raw() const { return statement_; }
  int Columns() const { return sqlite3_column_count(statement_); }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace kv::journal
