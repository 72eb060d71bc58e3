#pragma once
// The little of an ELF file's headers that tells a program interpreter from
// the programs it runs: the file's type and whether a program header names
// an interpreter (PT_INTERP). Only the file header and the program headers
// are read, through <elf.h>'s layouts, of either class (32 or 64 bits) in
// this machine's byte order.

#include <optional>

#include "core/LoaderRun.h"

namespace kv::platform {

// The facts of the file open as fd, read with pread (the offset is left
// alone). elf is false for a file that is not an ELF file in this machine's
// byte order, or whose headers are out of form; nullopt when it cannot be
// read.
std::optional<core::ElfFacts> ReadElfFacts(int fd);

}  // namespace kv::platform
