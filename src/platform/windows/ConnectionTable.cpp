// The connection table from the IP helper: GetExtendedTcpTable and
// GetExtendedUdpTable give every socket with the identifier of the process
// that owns it, for IPv4 and IPv6. The tables are copied whole into a buffer
// that grows until they fit (sockets come and go between the calls).

#include "platform/ConnectionTable.h"

// Windows Sockets before windows.h, and the IP helper after both.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include <cstring>
#include <vector>

#include "platform/windows/WindowsText.h"

namespace kv::platform {
namespace {

// MIB_TCP_STATE_CLOSED (1) to MIB_TCP_STATE_DELETE_TCB (12).
TcpState StateOf(DWORD state) {
  switch (state) {
    case MIB_TCP_STATE_LISTEN:
      return TcpState::Listening;
    case MIB_TCP_STATE_SYN_SENT:
      return TcpState::SynSent;
    case MIB_TCP_STATE_SYN_RCVD:
      return TcpState::SynReceived;
    case MIB_TCP_STATE_ESTAB:
      return TcpState::Established;
    case MIB_TCP_STATE_FIN_WAIT1:
      return TcpState::FinWait1;
    case MIB_TCP_STATE_FIN_WAIT2:
      return TcpState::FinWait2;
    case MIB_TCP_STATE_CLOSE_WAIT:
      return TcpState::CloseWait;
    case MIB_TCP_STATE_CLOSING:
      return TcpState::Closing;
    case MIB_TCP_STATE_LAST_ACK:
      return TcpState::LastAck;
    case MIB_TCP_STATE_TIME_WAIT:
      return TcpState::TimeWait;
    default:  // CLOSED, DELETE_TCB
      return TcpState::Closed;
  }
}

// Ports come in network order in the low 16 bits.
uint16_t PortOf(DWORD port) { return ntohs(static_cast<u_short>(port & 0xFFFF)); }

SocketAddress Ipv4(DWORD address, DWORD port) {
  SocketAddress result;
  std::memcpy(result.bytes.data(), &address, 4);
  result.port = PortOf(port);
  return result;
}

SocketAddress Ipv6(const UCHAR (&address)[16], DWORD scopeId, DWORD port) {
  SocketAddress result;
  result.ipv6 = true;
  std::memcpy(result.bytes.data(), address, 16);
  result.port = PortOf(port);
  // Only a link-local address needs its interface to be told apart.
  const bool linkLocal = result.bytes[0] == 0xfe && (result.bytes[1] & 0xc0) == 0x80;
  result.scopeId = linkLocal ? scopeId : 0;
  return result;
}

// One table of the IP helper, copied into *buffer. ERROR_NOT_SUPPORTED (no
// such protocol on this system) gives an empty table.
template <typename Read>
DWORD ReadTable(Read read, std::vector<unsigned char>* buffer) {
  buffer->resize(16 * 1024);
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD size = static_cast<DWORD>(buffer->size());
    const DWORD result = read(buffer->data(), &size);
    if (result != ERROR_INSUFFICIENT_BUFFER) return result;
    // Some room for sockets opened since the size was taken.
    buffer->resize(size + size / 4 + 1024);
  }
  return ERROR_INSUFFICIENT_BUFFER;
}

DWORD ReadTcp(ULONG family, std::vector<unsigned char>* buffer) {
  return ReadTable(
      [family](void* data, DWORD* size) {
        return GetExtendedTcpTable(data, size, FALSE, family, TCP_TABLE_OWNER_PID_ALL, 0);
      },
      buffer);
}

DWORD ReadUdp(ULONG family, std::vector<unsigned char>* buffer) {
  return ReadTable(
      [family](void* data, DWORD* size) {
        return GetExtendedUdpTable(data, size, FALSE, family, UDP_TABLE_OWNER_PID, 0);
      },
      buffer);
}

}  // namespace

// Windows has no network namespaces: every scope is the one table.
Status ReadConnectionTable(std::vector<SocketRow>* rows, CaptureScope /*scope*/) {
  rows->clear();
  std::vector<unsigned char> buffer;

  // Without the IPv4 TCP table there is no table at all; a system without
  // IPv6 or without UDP has the others empty.
  DWORD result = ReadTcp(AF_INET, &buffer);
  if (result != NO_ERROR) return SystemFailure("GetExtendedTcpTable (IPv4)", result);
  {
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCPROW_OWNER_PID& entry = table->table[i];
      SocketRow row;
      row.state = StateOf(entry.dwState);
      row.local = Ipv4(entry.dwLocalAddr, entry.dwLocalPort);
      row.remote = Ipv4(entry.dwRemoteAddr, entry.dwRemotePort);
      row.processId = entry.dwOwningPid;
      rows->push_back(row);
    }
  }
  if (ReadTcp(AF_INET6, &buffer) == NO_ERROR) {
    const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCP6ROW_OWNER_PID& entry = table->table[i];
      SocketRow row;
      row.state = StateOf(entry.dwState);
      row.local = Ipv6(entry.ucLocalAddr, entry.dwLocalScopeId, entry.dwLocalPort);
      row.remote = Ipv6(entry.ucRemoteAddr, entry.dwRemoteScopeId, entry.dwRemotePort);
      row.processId = entry.dwOwningPid;
      rows->push_back(row);
    }
  }
  if (ReadUdp(AF_INET, &buffer) == NO_ERROR) {
    const auto* table = reinterpret_cast<const MIB_UDPTABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_UDPROW_OWNER_PID& entry = table->table[i];
      SocketRow row;
      row.transport = Transport::Udp;
      row.local = Ipv4(entry.dwLocalAddr, entry.dwLocalPort);
      row.processId = entry.dwOwningPid;
      rows->push_back(row);
    }
  }
  if (ReadUdp(AF_INET6, &buffer) == NO_ERROR) {
    const auto* table = reinterpret_cast<const MIB_UDP6TABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_UDP6ROW_OWNER_PID& entry = table->table[i];
      SocketRow row;
      row.transport = Transport::Udp;
      row.local = Ipv6(entry.ucLocalAddr, entry.dwLocalScopeId, entry.dwLocalPort);
      row.processId = entry.dwOwningPid;
      rows->push_back(row);
    }
  }
  // The system names identifier 0 for a connection closed by its program
  // (TIME_WAIT, the end of FIN_WAIT_2) and for the idle process: an
  // established one it names so is held by someone we are not shown.
  for (SocketRow& row : *rows) {
    if (row.processId != 0) continue;
    row.holder = row.transport == Transport::Tcp && row.state == TcpState::Established
                     ? core::Holder::Hidden
                     : core::Holder::Orphan;
  }
  return {};
}

}  // namespace kv::platform
