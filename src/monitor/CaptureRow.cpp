#include "monitor/CaptureRow.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kv::monitor {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() <= 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// "127" followed by three more dotted decimal octets.
bool IsLoopbackV4(std::string_view host) {
  if (!StartsWith(host, "127.")) {
    return false;
  }
  int dots = 0;
  int digits = 0;
  for (char c : host) {
    if (c == '.') {
      if (digits == 0) return false;
      ++dots;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 3) return false;
    } else {
      return false;
    }
  }
  return dots == 3 && digits > 0;
}

}  // namespace

std::string EndpointHost(std::string_view endpoint) {
  if (!endpoint.empty() && endpoint.front() == '[') {
    const auto close = endpoint.find(']');
    if (close != std::string_view::npos) {
      return std::string(endpoint.substr(1, close - 1));
    }
  }
  const auto colon = endpoint.find(':');
  return std::string(endpoint.substr(0, colon));
}

bool IsLoopbackHost(std::string_view host) {
  if (host == "::1" || host == "0:0:0:0:0:0:0:1") {
    return true;
  }
  for (std::string_view mapped : {"::ffff:", "::FFFF:"}) {
    if (StartsWith(host, mapped)) {
      return IsLoopbackV4(host.substr(mapped.size()));
    }
  }
  return IsLoopbackV4(host);
}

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
  if (row.State != "ESTABLISHED" || !AllDigits(fields[4])) {
    return row;
  }
  row.IsEstablished = true;
  row.ScanProcessId = std::string(fields[4]);
  row.ScanRemoteEndpoint = std::string(fields[2]);
  row.RemoteHost = EndpointHost(fields[2]);
  row.IsLoopback = IsLoopbackHost(row.RemoteHost);
  return row;
}

}  // namespace kv::monitor
