#pragma once
// Where the known tools are added to (core/KnownTools.h for the format): a
// file of the administrator's for every user, then the user's own.

#include <string>
#include <vector>

#include "core/KnownTools.h"

namespace kv::platform {

// On Linux /etc/kelvaro/known-tools and $XDG_CONFIG_HOME/kelvaro/known-tools
// ($XDG_CONFIG_HOME unset or not absolute: ~/.config); on Windows
// %ProgramData%\Kelvaro\known-tools and %APPDATA%\Kelvaro\known-tools. A
// place that cannot be known (no home) is left out.
std::vector<std::string> KnownToolsFilePaths();

// The entries of each file in turn. A file that does not exist adds nothing
// and is no error; one that cannot be read is an error of its own
// ("/etc/kelvaro/known-tools: cannot be read: Permission denied").
core::KnownToolsText LoadKnownToolsFiles(const std::vector<std::string>& paths);

}  // namespace kv::platform
