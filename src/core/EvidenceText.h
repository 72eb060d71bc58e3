#pragma once
// The texts of an evidence bundle that depend on nothing but their data:
// connection.json and MANIFEST.sha256.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kv::core {

// What is known of the program behind the connection in question.
struct ConnectionFacts {
  std::string name;
  std::string path;
  std::string sha256;
  std::string package;    // the package that installed the file, or its signature; may be empty
  std::string startTime;  // UTC text (core/UtcTime.h); empty when ...
  std::string startTimeProblem;  // ... this says why
  std::string user;
  std::vector<std::string> commandLine;  // its arguments apart, program first; empty when ...
  std::string commandLineProblem;        // ... this says why
  uint32_t pid = 0;
  std::string remoteAddress;
  uint16_t remotePort = 0;
};

// connection.json: one JSON object, with a line end. start_time is a UTC
// text and command_line an array of strings; where either is not known, it
// is {"not_available": "<why>"} instead.
std::string ConnectionJson(const ConnectionFacts& facts);

// A manifest that `sha256sum -c` checks: "<64 hex digits>  <name>" and LF
// for each file, in the order given. Names must hold no line end or
// backslash (the bundle's own names do not).
std::string ManifestText(const std::vector<std::pair<std::string, std::string>>& namesAndDigests);

}  // namespace kv::core
