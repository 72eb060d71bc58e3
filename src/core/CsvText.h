#pragma once
// Comma-separated values as RFC 4180 writes them, made safe to open in a
// spreadsheet.

#include <string>
#include <string_view>
#include <vector>

namespace kv::core {

// One cell: quoted (its quotes doubled) when it holds a comma, a quote, CR or
// LF. A cell that starts with '=', '+', '-' or '@' gets a leading "'" first:
// a spreadsheet would run it as a formula, and whoever names a program or a
// host chooses what the journal holds. The "'" tells the reader the text
// was kept from being run; everything after it is the text as it was.
std::string CsvCell(std::string_view text);

// One record: its cells parted by commas, ended by CR LF.
std::string CsvRecord(const std::vector<std::string>& cells);

}  // namespace kv::core
