#pragma once
// Where the program keeps its files, and who it is.

#include <string>

namespace kv::platform {

// The directory for the capture file and the trace log: the environment
// variable "TEMP" when it is set and not empty, else the system's temporary
// directory. Never empty.
std::string TempDirectory();

// dir joined to name with the platform's separator; a separator that dir
// already ends with is not doubled.
std::string JoinPath(const std::string& dir, const std::string& name);

// File name of this program's executable as the process table reports it
// ("vantrel" on Linux). The process inventory skips it.
std::string OwnImageName();

// Directory holding the running executable; empty when it cannot be known.
std::string OwnExecutableDirectory();

}  // namespace kv::platform
