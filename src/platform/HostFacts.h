#pragma once
// What a report says of the computer it was made on.

#include <cstdint>
#include <string>

namespace kv::platform {

struct HostFacts {
  std::string hostName;
  std::string system;            // "Debian GNU/Linux 12 (bookworm)", "Windows 10.0.19045"
  std::string kernel;            // "Linux 6.1.0-18-amd64 #1 SMP ...", "NT 10.0.19045"
  std::string executable;        // the running program's file
  std::string executableSha256;  // its SHA-256; empty when it could not be read
  std::string timeZone;          // "Europe/Paris", "W. Europe Standard Time"; may be empty
  int64_t utcOffsetSeconds = 0;  // local time minus UTC at the moment asked for
};

// The facts at the moment atSeconds (seconds since 1970 UTC). What cannot be
// found stays empty.
HostFacts ReadHostFacts(int64_t atSeconds);

}  // namespace kv::platform
