#include "platform/ConnectionTable.h"

#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <map>
#include <set>

#include "platform/linux/ConnectionTableLinux.h"

namespace kv::platform {
namespace {

struct SocketSource {
  int family;
  int protocol;
  const char* table;  // its file under /proc/net, or /proc/PID/net
  Transport transport;
  bool ipv6;
  // Without this source there is no table at all; the others may be missing
  // from the kernel (no IPv6, no UDP).
  bool required;
};

constexpr SocketSource kSources[] = {
    {AF_INET, IPPROTO_TCP, "tcp", Transport::Tcp, false, true},
    {AF_INET6, IPPROTO_TCP, "tcp6", Transport::Tcp, true, false},
    {AF_INET, IPPROTO_UDP, "udp", Transport::Udp, false, false},
    {AF_INET6, IPPROTO_UDP, "udp6", Transport::Udp, true, false},
};

// One table from the text files of a namespace (netDir: "/proc/net/",
// "/proc/PID/net/"); a missing optional table is an empty one.
Status ReadProcNetSource(const std::string& netDir, const SocketSource& source,
                         std::vector<KernelSocket>* sockets) {
  const std::string path = netDir + source.table;
  if (!source.required && access(path.c_str(), F_OK) != 0 && access(netDir.c_str(), F_OK) == 0) {
    return {};
  }
  return ReadSocketsFromProcNet(path, source.transport, source.ipv6, sockets);
}

Status ReadSource(const SocketSource& source, std::vector<KernelSocket>* sockets) {
  const size_t before = sockets->size();
  const Status netlink = DumpSocketsWithNetlink(source.family, source.protocol, sockets);
  if (netlink) return {};
  sockets->resize(before);
  const Status proc = ReadProcNetSource("/proc/net/", source, sockets);
  if (proc) return {};
  return Status::Failure(netlink.text() + "; " + proc.text(), proc.number());
}

// Every table of this process's own namespace.
Status ReadOwnNamespace(std::vector<KernelSocket>* sockets) {
  for (const SocketSource& source : kSources) {
    if (Status read = ReadSource(source, sockets); !read) return read;
  }
  return {};
}

// Appends every table of another namespace, read through the /proc/PID/net
// of one of its processes, each socket marked with the namespace's label; a
// process that ended hands over to the next. *gone when all have ended: the
// namespace went with them.
Status ReadOtherNamespace(uint64_t inode, const std::vector<uint32_t>& pids,
                          std::vector<KernelSocket>* sockets, bool* gone) {
  *gone = false;
  const size_t before = sockets->size();
  for (const uint32_t pid : pids) {
    const std::string netDir = "/proc/" + std::to_string(pid) + "/net/";
    Status read;
    for (const SocketSource& source : kSources) {
      read = ReadProcNetSource(netDir, source, sockets);
      if (!read) break;
    }
    if (read) {
      const std::string label = NamespaceLabel(inode);
      for (size_t i = before; i < sockets->size(); ++i) (*sockets)[i].row.space = label;
      return {};
    }
    sockets->resize(before);
    if (read.number() != ENOENT && read.number() != ESRCH) return read;
  }
  *gone = true;
  return {};
}

}  // namespace

bool TcpStateFromKernel(unsigned kernelState, TcpState* state) {
  // The kernel's numbering (include/net/tcp_states.h).
  static constexpr TcpState kStates[] = {
      TcpState::Established,  // 1 TCP_ESTABLISHED
      TcpState::SynSent,      // 2 TCP_SYN_SENT
      TcpState::SynReceived,  // 3 TCP_SYN_RECV
      TcpState::FinWait1,     // 4 TCP_FIN_WAIT1
      TcpState::FinWait2,     // 5 TCP_FIN_WAIT2
      TcpState::TimeWait,     // 6 TCP_TIME_WAIT
      TcpState::Closed,       // 7 TCP_CLOSE
      TcpState::CloseWait,    // 8 TCP_CLOSE_WAIT
      TcpState::LastAck,      // 9 TCP_LAST_ACK
      TcpState::Listening,    // 10 TCP_LISTEN
      TcpState::Closing,      // 11 TCP_CLOSING
      TcpState::SynReceived,  // 12 TCP_NEW_SYN_RECV: a connection request not yet accepted
  };
  if (kernelState < 1 || kernelState > std::size(kStates)) return false;
  *state = kStates[kernelState - 1];
  return true;
}

namespace {

using Namespaces = std::map<uint64_t, std::vector<uint32_t>>;

// Sockets no process was found holding are read again: one closed while the
// descriptors were read is gone now, and only one still there is held by no
// process at all. The inodes of those gone; none where a namespace cannot be
// read again.
std::set<uint64_t> ClosedSince(const std::vector<KernelSocket>& sockets, const Namespaces& others) {
  std::map<std::string, std::set<uint64_t>> unheld;  // by namespace label
  for (const KernelSocket& socket : sockets) {
    if (socket.inode != 0 && socket.owners.empty()) {
      unheld[socket.row.space].insert(socket.inode);
    }
  }
  std::set<uint64_t> closed;
  for (const auto& [space, inodes] : unheld) {
    std::vector<KernelSocket> again;
    bool gone = false;
    Status read;
    if (space.empty()) {
      read = ReadOwnNamespace(&again);
    } else {
      for (const auto& [inode, pids] : others) {
        if (NamespaceLabel(inode) == space) read = ReadOtherNamespace(inode, pids, &again, &gone);
      }
    }
    // A namespace whose processes all ended may live on (a file under
    // /run/netns, an open handle): what cannot be read again is kept.
    if (!read || gone) continue;
    std::set<uint64_t> present;
    for (const KernelSocket& socket : again) present.insert(socket.inode);
    for (const uint64_t inode : inodes) {
      if (present.count(inode) == 0) closed.insert(inode);
    }
  }
  return closed;
}

// Whether the user who ran us may see process pid, by the rule of /proc's
// hidepid option; asked once per process.
class Visibility {
 public:
  bool Sees(uint32_t pid) {
    if (view_.hidepid == 0) return true;
    const auto known = seen_.find(pid);
    if (known != seen_.end()) return known->second;
    struct stat info {};
    const std::string dir = "/proc/" + std::to_string(pid);
    const bool sees = stat(dir.c_str(), &info) == 0 && view_.Sees(info.st_uid);
    seen_.emplace(pid, sees);
    return sees;
  }

 private:
  ProcView view_ = ReadProcView();
  std::map<uint32_t, bool> seen_;
};

}  // namespace

Status ReadConnectionTable(std::vector<SocketRow>* rows, CaptureScope scope) {
  std::vector<KernelSocket> sockets;
  if (Status read = ReadOwnNamespace(&sockets); !read) return read;
  Namespaces others;
  if (scope == CaptureScope::EveryNamespace) {
    struct stat own {};
    if (stat("/proc/self/ns/net", &own) != 0) {
      return Status::Failure(
          std::string("cannot tell this program's network namespace: ") + strerror(errno), errno);
    }
    if (Status found = FindOtherNamespaces(own.st_ino, &others); !found) return found;
    for (const auto& [inode, pids] : others) {
      bool gone = false;
      if (Status read = ReadOtherNamespace(inode, pids, &sockets, &gone); !read) return read;
    }
  }
  OwnerScan scan;
  if (Status owners = FindSocketOwners(&sockets, &scan); !owners) return owners;
  // Unless every descriptor table was read, an unheld socket may be held by
  // a process we could not read: it is hidden, and not read again.
  const std::set<uint64_t> closed =
      scan.complete ? ClosedSince(sockets, others) : std::set<uint64_t>();

  Visibility visibility;
  rows->clear();
  rows->reserve(sockets.size());
  for (const KernelSocket& socket : sockets) {
    bool hidden = false;
    size_t shown = 0;
    for (const uint32_t owner : socket.owners) {
      if (!visibility.Sees(owner)) {
        hidden = true;
        continue;
      }
      rows->push_back(socket.row);
      rows->back().processId = owner;
      rows->back().holder = core::Holder::Process;
      ++shown;
    }
    if (shown > 0) continue;
    SocketRow row = socket.row;
    row.processId = 0;
    if (socket.inode == 0 &&
        (row.state == TcpState::Established || row.state == TcpState::CloseWait)) {
      // Not accepted yet: the connection is made and data flows into the
      // listener's queue, but no process holds it until accept(). A program
      // that never accepts keeps it there.
      row.holder = core::Holder::Hidden;
    } else if (socket.inode == 0) {
      row.holder = core::Holder::Orphan;
    } else if (hidden || !scan.complete) {
      row.holder = core::Holder::Hidden;
    } else if (closed.count(socket.inode) == 0) {
      row.holder = core::Holder::None;
    } else {
      continue;  // closed while we looked
    }
    rows->push_back(std::move(row));
  }
  return {};
}

}  // namespace kv::platform
