#pragma once
// One verification pass over a capture: every external connection that can
// still carry data is counted as an alert and listed with the program that
// holds it, and the lines decide the verdict. A pure function of its inputs;
// the window shows what it returns.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/CaptureReport.h"
#include "core/Verdict.h"

namespace kv::core {

// Shown in List1 for a connection whose process ended before it was looked up.
inline constexpr const char* kEndedProcessName = "(process ended)";
// Shown in List1 for a connection whose owner the capture helper could not
// see (the capture names identifier 0): someone holds it, we do not know who.
inline constexpr const char* kOwnerNotVisibleName = "(owner not visible)";
// Shown in List1 for a connection that no process holds at all, though every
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

// One row of the four connection lists.
struct ListedConnection {
  std::string Name;       // List1: the program, made fit to show, or a placeholder
  std::string ProcessId;  // List2: digits
  std::string Endpoint;   // List3: remote address and port
  std::string Path;       // List4: the executable's path, made fit to show; may be empty
  Owner owner = Owner::Program;
  // With ProcessId, names the process that was listed (for "kill").
  std::optional<uint64_t> StartTime;
  // The network namespace of a connection that is not in this program's own,
  // as the user should read it ("netns web", "net:[4026532290]"), made fit to
  // show; empty for this program's own.
  std::string Space = {};
};

// The working values of the main window's state record.
struct ScanValues {
  std::string ScanProcessId;
  std::string ScanRemoteEndpoint;
  std::string MatchedProcessName;  // made fit to show
  std::string MatchedProcessPath;  // made fit to show
  bool OwnProcessMatched = false;
};

struct PassInput {
  // The capture helper's report: the lines of the capture and who holds each
  // socket. Its processes are the holders' identities as the helper read them.
  const CaptureReport* capture = nullptr;
  const std::vector<std::string>* suspicious = nullptr;  // List10
  // The identifiers of this program and of its helpers: their connections
  // are counted but never listed. The program is known by identifier, never
  // by name: any program can call itself like us.
  std::function<bool(uint32_t)> isOwnProcess;
  // Rows the lists hold already: green is never given while they hold one.
  size_t rowsAlreadyListed = 0;
  ScanValues values;  // as the previous pass left them
};

struct PassResult {
  std::vector<ListedConnection> rows;
  int16_t alertCount = 0;  // never past 32767
  // Green or yellow as the lines read decide; Red when a suspicious program
  // stopped the pass; none when no TCP line was read.
  std::optional<Verdict> verdict;
  // The suspicious program's row (the last of rows) when the pass stopped.
  std::optional<ListedConnection> suspicious;
  // How many of rows no process holds at all.
  size_t heldByNoProcess = 0;
  // The first loggedLines lines go to the running log; the suspicious
  // program's line and the lines after it are not read.
  size_t loggedLines = 0;
  ScanValues values;
};

PassResult RunVerificationPass(const PassInput& input);

// The path as List4 and the warning show it: followed by the network
// namespace of a connection that is not in this program's own
// ("/usr/bin/putty.exe (netns web)").
std::string ShownPath(const ListedConnection& row);

}  // namespace kv::core
