#include "core/CaptureRow.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/Endpoint.h"

namespace kv::core {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() <= 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsOpenState(std::string_view state) {
  return state == "ESTABLISHED" || state == "CLOSE_WAIT" || state == "FIN_WAIT_1" ||
         state == "FIN_WAIT_2";
}

}  // namespace

ConnectionRow CutCaptureLine(std::string_view line) {
  // The first six fields are all a row can have; more means it is no row.
  std::array<std::string_view, 6> fields;
  size_t count = 0;
  size_t i = 0;
  while (i < line.size() && count < fields.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) fields[count++] = line.substr(start, i - start);
  }
  while (i < line.size() && IsBlank(line[i])) ++i;
  const bool extra = i < line.size();

  ConnectionRow row;
  if (count == 0) {
    return row;
  }
  row.Head = std::string(fields[0]);
  row.IsTcp = row.Head == "TCP";
  if (!row.IsTcp || count != 5 || extra) {
    return row;
  }
  row.State = std::string(fields[3]);
  if (row.State == "LISTENING" && AllDigits(fields[4])) {
    row.LocalEndpoint = std::string(fields[1]);
    row.ListenerProcessId = std::string(fields[4]);
    return row;
  }
  if (!IsOpenState(row.State) || !AllDigits(fields[4])) {
    return row;
  }
  row.IsOpen = true;
  row.ScanProcessId = std::string(fields[4]);
  row.ScanRemoteEndpoint = std::string(fields[2]);
  row.LocalEndpoint = std::string(fields[1]);
  row.RemoteHost = EndpointHost(fields[2]);
  row.IsLoopback = IsLoopbackHost(row.RemoteHost);
  return row;
}

}  // namespace kv::core
