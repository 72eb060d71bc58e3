#pragma once
// The pieces of the Linux connection table: socket lists from the kernel
// (netlink sock_diag, or the /proc/net text tables where netlink is missing
// and for the namespaces of other processes), the owners of the sockets from
// the processes' descriptor tables, and what /proc lets the user see.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ConnectionTable.h"

namespace kv::platform {

// A socket as the kernel lists it: the row to show and the inode that ties
// it to the descriptors of its owners (0 when it has none, as in TIME_WAIT
// or after its program closed it), and the processes found holding it.
struct KernelSocket {
  SocketRow row;
  uint64_t inode = 0;
  std::vector<uint32_t> owners;
};

// Appends the sockets of one family (AF_INET, AF_INET6) and protocol
// (IPPROTO_TCP, IPPROTO_UDP) asked from the kernel through netlink sock_diag.
// A failure when the kernel cannot answer (no sock_diag, or no module for
// that protocol); *sockets may then hold part of the answer.
Status DumpSocketsWithNetlink(int family, int protocol, std::vector<KernelSocket>* sockets);

// Appends the sockets listed in a /proc/net table (tcp, tcp6, udp, udp6).
// A failure when the file cannot be read.
Status ReadSocketsFromProcNet(const std::string& path, Transport transport, bool ipv6,
                              std::vector<KernelSocket>* sockets);

// One line of a /proc/net table; false for the heading and malformed lines.
bool ParseProcNetLine(std::string_view line, Transport transport, bool ipv6, KernelSocket* socket);

// The state word of a kernel TCP state number; false for states that the
// connection table does not show.
bool TcpStateFromKernel(unsigned kernelState, TcpState* state);

// What /proc shows the user who ran us. A /proc mounted with hidepid hides
// other users' processes from a user outside its gid group; a helper that
// holds cap_sys_ptrace is not hidden from, so it applies the rule itself.
struct ProcView {
  int hidepid = 0;  // 0 off; 1 noaccess, 2 invisible, 4 ptraceable: all hide others' processes
  std::optional<gid_t> gid;  // members see everything

  // Whether the user who ran us may see a process of user owner.
  bool Sees(uid_t owner) const;
};

// The options of the proc mount on /proc in a mountinfo text; a view that
// hides nothing when there is none.
ProcView ParseProcView(std::string_view mountinfo);
ProcView ReadProcView();

// How one pass over the descriptor tables went.
struct OwnerScan {
  // Every process's descriptors could be read: a socket found in none is
  // held by no process. False when some could not (not ours to read).
  bool complete = true;
};

// Gives each socket with an inode the identifiers of every process holding
// a descriptor to it, from one pass over procRoot/PID/fd. Processes that end
// during the pass are skipped; those we may not read make the scan
// incomplete. A failure when the pass itself cannot be made (no /proc, out
// of descriptors or memory): owners left unknown would pass for none.
Status FindSocketOwners(std::vector<KernelSocket>* sockets, OwnerScan* scan,
                        const std::string& procRoot = "/proc");

// The network namespaces other than own that processes under procRoot run
// in, each with the processes found in it (in /proc order), so its tables
// can be read through any of them.
Status FindOtherNamespaces(uint64_t own, std::map<uint64_t, std::vector<uint32_t>>* others,
                           const std::string& procRoot = "/proc");

// "netns NAME" when a file under netnsDir is a handle on namespace inode,
// else "net:[INODE]".
std::string NamespaceLabel(uint64_t inode, const std::string& netnsDir = "/run/netns");

}  // namespace kv::platform
