#pragma once
// The statements the journal runs, prepared once when it opens.

#include <string>

#include "journal/Statement.h"

namespace kv::journal {

struct JournalStatements {
  Statement begin, commit, rollback;
  Statement insert;          // a row, or the same row seen again after a restart: its id
  Statement pair;            // the pair's first sighting, when it is one
  Statement addConnections;  // new connections on an open row
  Statement touch;           // last_seen of an open row
  Statement end;             // a row whose connections all ended

  bool Prepare(sqlite3* db, std::string* error);
};

}  // namespace kv::journal
