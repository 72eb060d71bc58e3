#include "core/LogEntry.h"

#include "core/Text.h"

namespace kv::core {
namespace {

std::vector<LogField> FieldsOf(const JournalRecord& r) {
  return {{"KELVARO_PROGRAM", r.program},
          {"KELVARO_PATH", r.path},
          {"KELVARO_SHA256", r.sha256},
          {"KELVARO_PID", std::to_string(r.pid)},
          {"KELVARO_PROCESS_START", std::to_string(r.processStart)},
          {"KELVARO_USER", r.user},
          {"KELVARO_REMOTE_ADDRESS", r.remoteAddress},
          {"KELVARO_REMOTE_PORT", std::to_string(r.remotePort)},
          {"KELVARO_LOCAL_PORT", std::to_string(r.localPort)},
          {"KELVARO_DIRECTION", DirectionText(r.direction)}};
}

std::string Endpoint(const JournalRecord& r) {
  const bool v6 = r.remoteAddress.find(':') != std::string::npos;
  return (v6 ? "[" + r.remoteAddress + "]" : r.remoteAddress) + ":" + std::to_string(r.remotePort);
}

}  // namespace

LogEntry RedAlertEntry(const JournalRecord& record) {
  LogEntry entry{
      LogPriority::Alert,
      "intruder tool " + EscapeForDisplay(record.program) + " connected to " + Endpoint(record),
      FieldsOf(record)};
  entry.fields.push_back({"KELVARO_EVENT", "red-alert"});
  return entry;
}

LogEntry FirstContactEntry(const JournalRecord& record) {
  LogEntry entry{LogPriority::Notice,
                 EscapeForDisplay(record.program) + " connected to " + Endpoint(record) +
                     " for the first time",
                 FieldsOf(record)};
  entry.fields.push_back({"KELVARO_EVENT", "first-contact"});
  return entry;
}

std::string LogLine(const LogEntry& entry) {
  std::string line = EscapeForDisplay(entry.message);
  for (const LogField& field : entry.fields) {
    line += ' ' + field.name + "=\"";
    for (const char c : EscapeForDisplay(field.value)) {
      if (c == '"' || c == '\\') line += '\\';
      line += c;
    }
    line += '"';
  }
  return line;
}

}  // namespace kv::core
