#pragma once
// The statements the journal runs, prepared once when it opens.

#include <string>

#include "journal/Statement.h"

namespace kv::journal {

struct JournalStatements {
  Statement begin, commit, rollback;
  Statement insert;          // a row (failing when it is there: the same row after a restart)
  Statement find;            // such a row
  Statement reopen;          // seen again
  Statement outside;         // a row the summary left out, by id
  Statement pair;            // the pair's first sighting, when it is one
  Statement addConnections;  // new connections on an open row
  Statement touch;           // last_seen of an open row
  Statement end;             // a row whose connections all ended
  Statement summaryAdd;      // a line of the history's summary (journal/Summary.h)
  Statement fold;            // days of its level 0 into a level above
  Statement readFolded, writeFolded;  // the day its folding reached

  bool Prepare(sqlite3* db, std::string* error);
};

}  // namespace kv::journal
