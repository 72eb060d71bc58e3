#pragma once
// The name a Windows program was built under: its version resource's
// OriginalFilename, which a renamed copy keeps ("putty.exe" in a file called
// svchost.exe). Linux programs carry no such name.

#include <optional>
#include <string>

namespace kv::platform {

// The original file name recorded in the executable at path (UTF-8), or
// nullopt when it has none, cannot be read, or the system keeps no such
// record (Linux).
std::optional<std::string> OriginalFileName(const std::string& path);

}  // namespace kv::platform
