#include "platform/linux/ElfHeader.h"

#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kv::platform {
namespace {

// Reads exactly size bytes at offset; false on an error or a short file.
bool ReadAt(int fd, void* into, size_t size, off_t offset) {
  auto* bytes = static_cast<char*>(into);
  size_t got = 0;
  while (got < size) {
    const ssize_t read = pread(fd, bytes + got, size - got, offset + static_cast<off_t>(got));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) return false;
    got += static_cast<size_t>(read);
  }
  return true;
}

// No program has more program headers than this; a header claiming more is
// out of form, not a reason to read megabytes.
constexpr size_t kMostProgramHeaders = 1024;
constexpr uint64_t kFarthestHeaders = uint64_t{1} << 40;

}  // namespace

std::optional<core::ElfFacts> ReadElfFacts(int fd) {
  // ElfW: the layouts of this machine's class (Elf64_* on 64-bit systems).
  ElfW(Ehdr) header{};
  errno = 0;
  if (!ReadAt(fd, &header, sizeof header, 0)) {
    // A file too short for the header is simply no ELF file.
    if (errno != 0) return std::nullopt;
    return core::ElfFacts{};
  }
  core::ElfFacts facts;
  const bool ours =
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
      header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
      header.e_ident[EI_DATA] == (__BYTE_ORDER == __LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB) &&
      header.e_phentsize == sizeof(ElfW(Phdr)) && header.e_phnum <= kMostProgramHeaders &&
      header.e_phoff < kFarthestHeaders;
  if (!ours) return facts;
  std::vector<ElfW(Phdr)> programHeaders(header.e_phnum);
  errno = 0;
  if (!ReadAt(fd, programHeaders.data(), programHeaders.size() * sizeof(ElfW(Phdr)),
              static_cast<off_t>(header.e_phoff))) {
    if (errno != 0) return std::nullopt;
    return facts;
  }
  facts.elf = true;
  facts.sharedObject = header.e_type == ET_DYN;
  for (const ElfW(Phdr) & programHeader : programHeaders) {
    if (programHeader.p_type == PT_INTERP) facts.interpreter = true;
  }
  return facts;
}

}  // namespace kv::platform
