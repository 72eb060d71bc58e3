#pragma once
// The connection table as text, in the layout of `netstat -ano`.
//
// The capture starts with a blank line, "Active Connections", a blank line
// and the column heading; then one row per socket. Columns start at fixed
// positions (local address at 10, foreign address at 33, state at 56, the
// identifier after that); a field too long for its column pushes the rest of
// the row right, but two fields are always parted by at least one space, so
// rows can be cut on whitespace. Every line ends with CR LF.

#include <string>
#include <string_view>
#include <vector>

#include "core/CaptureReport.h"
#include "platform/ConnectionTable.h"

namespace kv::platform {

// "10.0.0.2", "::1", "fe80::1%2": the usual text forms (IPv6 lower case, the
// longest run of zero groups shortened to "::"). An IPv4-mapped IPv6 address
// (the IPv4 peer of a dual-stack socket) is written as the IPv4 address.
std::string FormatAddress(const SocketAddress& address);

// "10.0.0.2:443", "[::1]:443"; an IPv4-mapped address without brackets.
std::string FormatEndpoint(const SocketAddress& address);

// "ESTABLISHED", "LISTENING", "TIME_WAIT"...
std::string_view TcpStateWord(TcpState state);

// One row, without its line end.
std::string FormatCaptureRow(const SocketRow& row);

// The whole capture: the heading lines, then the rows ordered TCP before UDP,
// IPv4 before IPv6, then by local and foreign address and port.
std::string FormatCapture(std::vector<SocketRow> rows);

// The same capture as *text holds it, and as the helper reports it: the same
// lines, each socket's with its holder and namespace. The report's processes
// and digest are the caller's to fill in.
core::CaptureReport ReportCapture(std::vector<SocketRow> rows, std::string* text);

}  // namespace kv::platform
