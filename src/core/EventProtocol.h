#pragma once
// What the kernel-events helper (vantrel-events) writes on its standard
// output: every TCP connection of this computer as the kernel makes it, one
// event a line, so that a connection that lives for 50 ms between two
// captures is still seen.
//
//   kelvaro-events 1
//   connect <cookie> <pid> <start> <uid> <command> <netns> <local> <remote> <boot-ns>
//           <image-volume> <image-index> <verified|unverified> <path>
//   established <cookie> <local-port> <boot-ns>
//   refused <cookie> <local-port> <boot-ns>
//   ended <cookie> <boot-ns>
//   accepted <cookie> <netns> <local> <remote> <boot-ns>
//   lost <total>
//
// (connect is one line.) The heading comes once the kernel programs are in
// place: every connection made after it is reported. Fields are parted by one
// space, every line ends with "\n", and numbers are plain decimal (no sign,
// no leading zero). While connections keep coming the helper holds its lines
// back a moment (a second at most) and writes them together; a line written
// to its standard input asks for them at once.
//
// - <cookie> names a socket as the kernel's socket diagnostics do (never 0).
//   A connect or accepted line opens it; established, refused and ended
//   follow it. A socket that connects again after it was refused opens
//   anew with another connect line.
// - connect: a process sent the first SYN. <pid> and <start> (clock ticks
//   since boot, as /proc/PID/stat gives it) name the process, <uid> its
//   real user, <command> its kernel's short name (escaped, see
//   core/FieldText.h). <image-volume> and <image-index> are the device and
//   inode of the file it ran, as stat gives them (0 0 for a kernel thread).
//   A process hidden from the user who ran the helper (hidepid) has pid,
//   start and image 0, an empty command and no path.
//   <path> names that file: "verified" when it is the process's executable
//   link, read while the process still ran that very file; "unverified"
//   when it is the name the process was started by (exec's file name, which
//   may be relative) because the process has ended or may not be looked at,
//   or "-" when neither is known.
// - <local> and <remote> are "<address>:<port>", the address as hexadecimal
//   digits of its bytes in network order: 8 for IPv4, 32 for IPv6 (a
//   dual-stack socket's IPv4-mapped peer is given as IPv4). A connect's
//   local port is 0 unless the socket was bound to one: the kernel picks it
//   just after the connect event, so established and refused give it (0
//   when none was ever picked).
// - refused: the connection ended before it was established (refused,
//   unreachable, timed out or given up).
// - ended: an established connection closed.
// - accepted: a connection made to this computer became established. It
//   happens in no process: the listener's owner is found from <local>.
// - lost: events the kernel had no room for since the start, in all; each
//   lost line gives a higher total than the one before.
// - <boot-ns>: when it happened, in nanoseconds of CLOCK_BOOTTIME.
//
// Connections to or from loopback addresses are never reported.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileIdentity.h"

namespace kv::core {

inline constexpr std::string_view kEventStreamHeading = "kelvaro-events 1";
// No well-formed line is longer than this, "\n" included.
// A path of 4095 bytes, each written as %XX at worst, and the fixed fields:
// no line the helper writes is longer, so none can stop the reader.
inline constexpr size_t kLongestEventLine = 16384;

struct EventEndpoint {
  bool ipv6 = false;
  std::array<uint8_t, 16> bytes{};  // network order; IPv4 in the first four
  uint16_t port = 0;
  bool operator==(const EventEndpoint&) const = default;
};

struct KernelEvent {
  enum class Kind { Connect, Established, Refused, Ended, Accepted, Lost };
  Kind kind = Kind::Connect;
  uint64_t cookie = 0;
  uint64_t bootNs = 0;
  // connect
  uint32_t pid = 0;
  uint64_t start = 0;
  uint32_t uid = 0;
  std::string command;
  FileIdentity image;
  bool imageVerified = false;
  std::optional<std::string> imagePath;
  // connect and accepted; established and refused give local.port alone
  uint32_t netns = 0;
  EventEndpoint local;
  EventEndpoint remote;
  // lost
  uint64_t lostTotal = 0;
  bool operator==(const KernelEvent&) const = default;
};

// The line of one event, without its "\n".
std::string FormatKernelEvent(const KernelEvent& event);

// One line (without its "\n"); nullopt and *error, which quotes the line,
// for anything FormatKernelEvent cannot have written.
std::optional<KernelEvent> ParseKernelEvent(std::string_view line, std::string* error);

// Reads the helper's output as it comes, in pieces of any size: the heading
// first, then whole lines. From the first fault on it takes nothing more.
class KernelEventReader {
 public:
  // Appends the events of every line completed by data to *events. False and
  // *error (naming the line by its number) at the first malformed line, a
  // wrong heading, a line longer than kLongestEventLine or a lost total that
  // does not grow; nothing of that line is appended.
  bool Feed(std::string_view data, std::vector<KernelEvent>* events, std::string* error);

  // True once the heading was read.
  bool Started() const { return lineNumber_ > 0; }

 private:
  bool TakeLine(std::string_view line, std::vector<KernelEvent>* events, std::string* error);

  std::string pending_;
  uint64_t lineNumber_ = 0;
  uint64_t lostTotal_ = 0;
  std::string failure_;
};

}  // namespace kv::core
