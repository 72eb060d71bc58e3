#pragma once
// One verification pass over a capture: every external connection that can
// still carry data is counted as an alert and listed with the program that
// holds it, and the lines decide the verdict. A pure function of its inputs;
// the window shows what it returns.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/CaptureReport.h"
#include "core/EventConnections.h"
#include "core/ImageFacts.h"
#include "core/KnownTools.h"
#include "core/ListedConnection.h"
#include "core/Verdict.h"

namespace kv::core {

struct PassInput {
  // The capture helper's report: the lines of the capture and who holds each
  // socket. Its processes are the holders' identities as the helper read them.
  const CaptureReport* capture = nullptr;
  const std::vector<std::string>* suspicious = nullptr;  // the suspicious names
  // The known tools, to find one by its image's SHA-256 or original name
  // (null: by name alone), and what was found of each program's image.
  const KnownTools* knownTools = nullptr;
  const ImageFactsMap* imageFacts = nullptr;
  // The identifiers of this program and of its helpers: their connections
  // are counted but never listed. The program is known by identifier, never
  // by name: any program can call itself like us.
  std::function<bool(uint32_t)> isOwnProcess;
  // Rows the lists hold already: green is never given while they hold one.
  size_t rowsAlreadyListed = 0;
  // What the kernel told of connections, where it can (else null): those
  // open now, matched with the table's rows (a row whose holder the table
  // cannot name takes the identity its connection was made with), and those
  // that ended or were refused since the last check while no check saw them
  // open, listed and counted after the table's rows.
  const std::vector<EventConnection>* openEvents = nullptr;
  const std::vector<EventConnection>* finishedEvents = nullptr;
  // The label of another network namespace by its inode (empty for this
  // program's own), for rows that come from events.
  std::function<std::string(uint32_t)> spaceOfNamespace;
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
  // The identifier and remote end of the last open TCP row read; empty when
  // none was.
  std::string lastProcessId;
  std::string lastRemoteEndpoint;
  bool lastWasOwn = false;  // ... and it was this program's own
  // Both ends ("<local> <remote>") of every connection the table listed,
  // where events are followed: a connection the kernel told of with those
  // ends was seen by this check, even one told of only while the check ran,
  // and is not listed again when it ends.
  std::unordered_set<std::string> listedEnds;
  // How many of finishedEvents were read: a pass stopped by a suspicious
  // program leaves the rest unread.
  size_t finishedRead = 0;
};

PassResult RunVerificationPass(const PassInput& input);

}  // namespace kv::core
