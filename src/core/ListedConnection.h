#pragma once
// What was seen of one connection: the row the window lists, and what the
// commands on a selected row act on.

#include <cstdint>
#include <optional>
#include <string>

#include "core/FileIdentity.h"
#include "core/SharedText.h"

namespace kv::core {

// Shown in the program list for a connection whose process ended before it was looked up.
inline constexpr const char* kEndedProcessName = "(process ended)";
// Shown in the program list for a connection whose owner the capture helper could not
// see (the capture names identifier 0): someone holds it, we do not know who.
inline constexpr const char* kOwnerNotVisibleName = "(owner not visible)";
// Shown in the program list for a connection that no process holds at all, though every
// process was looked at: parked where no descriptor table shows it (an
// io_uring ring, a message in flight on a local socket). That is how a tool
// hides, and never how an ordinary program holds a connection.
inline constexpr const char* kHeldByNoProcessName = "(held by no process)";

enum class Owner {
  Program,     // a process of the table: listed, tested against the suspicious list
  Own,         // this program or one of its helpers: counted, not listed
  Ended,       // no process has the identifier any more
  NotVisible,  // the capture could not name the owner
  NoProcess,   // no process holds it at all
};

// How a connection came to be known.
enum class SeenBy {
  Check,  // a check of the connection table found it open
  Event,  // the kernel told of it, and it ended or was refused before a check saw it
};

// One row of the four connection lists.
struct ListedConnection {
  std::string Name;       // the program, made fit to show, or a placeholder
  std::string ProcessId;  // digits; the hidden identifier list
  std::string Endpoint;   // remote address and port
  std::string Path;       // the executable's path, made fit to show; may be empty
  Owner owner = Owner::Program;
  // With ProcessId, names the process that was listed (for "kill").
  std::optional<uint64_t> StartTime;
  // The network namespace of a connection that is not in this program's own,
  // as the user should read it ("netns web", "net:[4026532290]"), made fit to
  // show; empty for this program's own.
  std::string Space = {};
  // The connection itself, as the capture wrote it: this computer's end and
  // the state ("ESTABLISHED", "CLOSE_WAIT", ...).
  std::string LocalEndpoint = {};
  std::string State = {};
  SeenBy seenBy = SeenBy::Check;
  // A connection seen only through its events: "ended 0.05 s" or "refused".
  std::string Ended = {};
  // The program's image: the file it runs and its path as the system gave
  // it (not made fit to show), its SHA-256 and origin mark once read, and
  // the user it runs as.
  std::optional<FileIdentity> Image = std::nullopt;
  int64_t ImageChanged = 0;  // when that file last changed; 0 when unknown
  std::string ImagePath = {};
  SharedText Sha256 = {};
  SharedText Mark = {};
  std::optional<uint32_t> User = std::nullopt;
  // A known tool found otherwise than by its name, as the warning names it:
  // "svchost.exe (is putty.exe by its SHA-256)".
  std::string KnownAs = {};
  // Made to this computer: its local port is one this computer listens on,
  // or the kernel told of it as accepted. Else this computer connected.
  bool incoming = false;
};

// The path as the path list and the warning show it: followed by the mark of
// where the program came from, the network namespace of a connection that is
// not in this program's own and how a connection no check saw open ended
// ("/tmp/putty.exe (in a folder anyone can write) (netns web) (ended 0.05 s)").
std::string ShownPath(const ListedConnection& row);

}  // namespace kv::core
