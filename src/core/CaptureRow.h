#pragma once
// Cutting one line of the capture file into a connection row.
//
// The capture has the layout of `netstat -ano`: protocol, local address,
// foreign address, state (TCP only) and the owning process identifier,
// separated by runs of spaces. Rows are cut by those fields rather than by
// fixed columns, so identifiers of any length and long or IPv6 addresses
// ("[addr]:port") are read right.

#include <string>
#include <string_view>

namespace kv::core {

struct ConnectionRow {
  std::string Head;                // protocol field ("TCP", "UDP", ...)
  std::string State;               // state field of a TCP row
  std::string ScanProcessId;       // identifier field, digits only when open
  std::string ScanRemoteEndpoint;  // foreign address field as written ("203.0.113.5:443")
  std::string LocalEndpoint;       // local address field of an open or listening row
  std::string ListenerProcessId;   // identifier field of a listening TCP row
  std::string RemoteHost;          // its address part, IPv6 without brackets
  bool IsTcp = false;              // Head is exactly "TCP"
  // A TCP row with a numeric identifier in a state in which data can still
  // flow one way or the other: "ESTABLISHED", "CLOSE_WAIT" (the remote end
  // closed, this one may still send), "FIN_WAIT_1" or "FIN_WAIT_2" (this end
  // closed its sending half and may still read). A program that shuts down
  // one half keeps talking through the other.
  bool IsOpen = false;
  bool IsLoopback = false;  // open, to 127.0.0.0/8 or ::1 (also IPv4-mapped)
};

// Never fails: a line that is not a connection row gives IsTcp or IsOpen
// false. Trailing CR and LF are ignored.
ConnectionRow CutCaptureLine(std::string_view line);

}  // namespace kv::core
