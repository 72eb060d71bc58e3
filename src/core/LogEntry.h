#pragma once
// An entry for the system log: a message and the structured fields beside it.

#include <string>
#include <vector>

#include "core/JournalRecord.h"

namespace kv::core {

enum class LogPriority {
  Alert,   // an intruder tool is connected (the window turned red)
  Notice,  // a program talked to a remote endpoint for the first time
};

struct LogField {
  std::string name;  // upper-case letters, digits and '_', as journald names fields
  std::string value;
};

struct LogEntry {
  LogPriority priority = LogPriority::Notice;
  std::string message;  // one line, for the logs that keep no fields
  std::vector<LogField> fields;
};

// The entry for a red alert on the connection of record.
LogEntry RedAlertEntry(const JournalRecord& record);
// The entry for a program seen with a remote endpoint it never had before.
LogEntry FirstContactEntry(const JournalRecord& record);

// The message followed by every field as NAME="value" (quotes and
// backslashes escaped, control characters written "\x1b"): the line for a
// log that keeps only text.
std::string LogLine(const LogEntry& entry);

}  // namespace kv::core
