/*
 * Wraps one sqlite3_stmt: Prepare replaces any earlier statement, the Bind calls chain, and Reset
 * readies it for another run.
 */
#include "journal/Statement.h"

namespace kv::journal {

bool Statement::Prepare(sqlite3* db, std::string_view sql, std::string* error) {
  // Finalizing first lets one Statement be prepared again; finalizing null does nothing.
  sqlite3_finalize(statement_);
  statement_ = nullptr;
  // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused many times.
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &statement_, nullptr) == SQLITE_OK) {
    return true;
  }
  *error = sqlite3_errmsg(db);
  return false;
}

Statement& Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes before this call returns.
  sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindKept(int index, std::string_view text) {
  sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  return *this;
}

Statement& Statement::Bind(int index, int64_t number) {
  sqlite3_bind_int64(statement_, index, number);
  return *this;
}

void Statement::Reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

std::string Statement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(statement_, column);
  // A NULL column reads as an empty string; the byte count keeps text with embedded zero bytes
  // whole.
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

}  // namespace kv::journal
