#pragma once
// The journal's rows as files to hand on: CSV for a spreadsheet, JSON lines
// for tools. Both carry the columns of connection_seen (core/JournalRecord.h)
// under their stored names.

#include <string>
#include <vector>

#include "core/JournalRecord.h"

namespace kv::core {

// A header record of the column names, then one record per row (RFC 4180,
// CR LF, cells kept from running as formulas: core/CsvText.h).
std::string JournalCsv(const std::vector<JournalRow>& rows);

// One JSON object per row and line (LF): numbers as numbers, "ended" and
// "suspicious" as true or false, every other column as a string.
std::string JournalJsonLines(const std::vector<JournalRow>& rows);

}  // namespace kv::core
