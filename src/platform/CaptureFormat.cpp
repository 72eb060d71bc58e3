#include "platform/CaptureFormat.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <tuple>

#include "core/Ipv4Text.h"

namespace kv::platform {
namespace {

constexpr std::string_view kHeading =
    "\r\n"
    "Active Connections\r\n"
    "\r\n"
    "  Proto  Local Address          Foreign Address        State           PID\r\n";

constexpr size_t kProtoWidth = 7;
constexpr size_t kAddressWidth = 23;
constexpr size_t kStateWidth = 16;

void AppendNumber(std::string& out, uint32_t value, int base = 10) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
  out.append(digits, end);
}

// bytes: the four octets as they stand in the address, first octet first.
void AppendIpv4(std::string& out, const uint8_t* bytes) {
  uint32_t address = 0;
  std::memcpy(&address, bytes, sizeof address);
  out += core::Ipv4Text(address);
}

// ::ffff:a.b.c.d, an IPv4 peer of a socket that takes both families.
bool IsMappedIpv4(const SocketAddress& address) {
  const auto& b = address.bytes;
  return address.ipv6 && std::all_of(b.begin(), b.begin() + 10, [](uint8_t x) { return x == 0; }) &&
         b[10] == 0xff && b[11] == 0xff;
}

void AppendIpv6(std::string& out, const SocketAddress& address) {
  const auto& b = address.bytes;
  uint32_t groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = (uint32_t{b[2 * i]} << 8) | b[2 * i + 1];
  // The longest run of two or more zero groups (the first of equal ones)
  // is written as "::".
  int bestStart = -1;
  int bestLength = 1;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j;
  }
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      out += "::";
      i += bestLength - 1;
      continue;
    }
    if (i > 0 && i != bestStart + bestLength) out += ':';
    AppendNumber(out, groups[i], 16);
  }
  if (address.scopeId != 0) {
    out += '%';
    AppendNumber(out, address.scopeId);
  }
}

void AppendAddress(std::string& out, const SocketAddress& address) {
  // The peer of a dual-stack socket is an IPv4 computer, and is shown and
  // looked up as one, as the system's own tools print it.
  if (IsMappedIpv4(address)) {
    AppendIpv4(out, address.bytes.data() + 12);
  } else if (address.ipv6) {
    AppendIpv6(out, address);
  } else {
    AppendIpv4(out, address.bytes.data());
  }
}

void AppendEndpoint(std::string& out, const SocketAddress& address) {
  const bool brackets = address.ipv6 && !IsMappedIpv4(address);
  if (brackets) out += '[';
  AppendAddress(out, address);
  if (brackets) out += ']';
  out += ':';
  AppendNumber(out, address.port);
}

// Pads the field that starts at fieldStart to width; a longer field still
// gets one space, so the next field never touches it.
void PadField(std::string& out, size_t fieldStart, size_t width) {
  const size_t length = out.size() - fieldStart;
  out.append(length < width ? width - length : 1, ' ');
}

void AppendRow(std::string& out, const SocketRow& row) {
  const bool tcp = row.transport == Transport::Tcp;
  out += "  ";
  size_t start = out.size();
  out += tcp ? "TCP" : "UDP";
  PadField(out, start, kProtoWidth);
  start = out.size();
  AppendEndpoint(out, row.local);
  PadField(out, start, kAddressWidth);
  start = out.size();
  if (tcp) {
    AppendEndpoint(out, row.remote);
  } else {
    out += "*:*";
  }
  PadField(out, start, kAddressWidth);
  if (tcp) {
    start = out.size();
    out += TcpStateWord(row.state);
    PadField(out, start, kStateWidth);
  }
  AppendNumber(out, row.processId);
}

auto SortKey(const SocketRow& r) {
  return std::tie(r.transport, r.local.ipv6, r.local.bytes, r.local.port, r.remote.bytes,
                  r.remote.port, r.space, r.processId);
}

}  // namespace

std::string FormatAddress(const SocketAddress& address) {
  std::string out;
  AppendAddress(out, address);
  return out;
}

std::string FormatEndpoint(const SocketAddress& address) {
  std::string out;
  out.reserve(address.ipv6 ? 64 : 24);  // the longest fits: one allocation
  AppendEndpoint(out, address);
  return out;
}

std::string_view TcpStateWord(TcpState state) {
  switch (state) {
    case TcpState::Closed:
      return "CLOSED";
    case TcpState::Listening:
      return "LISTENING";
    case TcpState::SynSent:
      return "SYN_SENT";
    case TcpState::SynReceived:
      return "SYN_RECEIVED";
    case TcpState::Established:
      return "ESTABLISHED";
    case TcpState::FinWait1:
      return "FIN_WAIT_1";
    case TcpState::FinWait2:
      return "FIN_WAIT_2";
    case TcpState::CloseWait:
      return "CLOSE_WAIT";
    case TcpState::Closing:
      return "CLOSING";
    case TcpState::LastAck:
      return "LAST_ACK";
    case TcpState::TimeWait:
      return "TIME_WAIT";
  }
  return "CLOSED";
}

std::string FormatCaptureRow(const SocketRow& row) {
  std::string out;
  AppendRow(out, row);
  return out;
}

std::string FormatCapture(std::vector<SocketRow> rows) {
  std::string out;
  ReportCapture(std::move(rows), &out);
  return out;
}

core::CaptureReport ReportCapture(std::vector<SocketRow> rows, std::string* text) {
  std::sort(rows.begin(), rows.end(),
            [](const SocketRow& a, const SocketRow& b) { return SortKey(a) < SortKey(b); });
  core::CaptureReport report;
  report.lines.reserve(rows.size() + 4);
  std::string_view heading = kHeading;
  while (!heading.empty()) {
    const size_t end = heading.find("\r\n");
    report.lines.push_back({std::string(heading.substr(0, end)), false, {}, {}});
    heading.remove_prefix(end + 2);
  }
  *text = kHeading;
  // A row is about 90 characters; reserving avoids regrowing a large capture.
  text->reserve(text->size() + rows.size() * 96);
  for (SocketRow& row : rows) {
    core::CaptureLine line{{}, true, row.holder, std::move(row.space)};
    AppendRow(line.text, row);
    *text += line.text;
    *text += "\r\n";
    report.lines.push_back(std::move(line));
  }
  return report;
}

}  // namespace kv::platform
