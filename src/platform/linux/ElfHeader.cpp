#include "platform/linux/ElfHeader.h"

#include <elf.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kv::platform {
namespace {

// Reads exactly size bytes at offset: 1 when read, 0 for a file too short,
// -1 on an error (errno set).
int ReadAt(int fd, void* into, size_t size, uint64_t offset) {
  auto* bytes = static_cast<char*>(into);
  size_t got = 0;
  while (got < size) {
    const ssize_t read = pread(fd, bytes + got, size - got, static_cast<off_t>(offset + got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return -1;
    if (read == 0) return 0;
    got += static_cast<size_t>(read);
  }
  return 1;
}

// No program has more program headers than this, nor its headers this far
// in: a header claiming so is out of form, not a reason to read megabytes.
constexpr size_t kMostProgramHeaders = 1024;
constexpr uint64_t kFarthestHeaders = uint64_t{1} << 40;

// The facts of a file of one class (Elf32_* or Elf64_* layouts); a 32-bit
// loader runs 32-bit programs on a 64-bit system too.
template <typename Header, typename ProgramHeader>
std::optional<core::ElfFacts> ReadClass(int fd) {
  Header header{};
  const int read = ReadAt(fd, &header, sizeof header, 0);
  if (read < 0) return std::nullopt;
  core::ElfFacts facts;
  if (read == 0 || header.e_phentsize != sizeof(ProgramHeader) ||
      header.e_phnum > kMostProgramHeaders || header.e_phoff >= kFarthestHeaders) {
    return facts;
  }
  std::vector<ProgramHeader> programHeaders(header.e_phnum);
  const int listed = ReadAt(fd, programHeaders.data(),
                            programHeaders.size() * sizeof(ProgramHeader), header.e_phoff);
  if (listed < 0) return std::nullopt;
  if (listed == 0) return facts;
  facts.elf = true;
  facts.sharedObject = header.e_type == ET_DYN;
  for (const ProgramHeader& programHeader : programHeaders) {
    if (programHeader.p_type == PT_INTERP) facts.interpreter = true;
  }
  return facts;
}

}  // namespace

std::optional<core::ElfFacts> ReadElfFacts(int fd) {
  unsigned char ident[EI_NIDENT] = {};
  const int read = ReadAt(fd, ident, sizeof ident, 0);
  if (read < 0) return std::nullopt;
  // This machine's byte order only: a file of the other one runs nowhere here.
  const unsigned char order = __BYTE_ORDER == __LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;
  if (read == 0 || std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != order) {
    return core::ElfFacts{};
  }
  if (ident[EI_CLASS] == ELFCLASS64) return ReadClass<Elf64_Ehdr, Elf64_Phdr>(fd);
  if (ident[EI_CLASS] == ELFCLASS32) return ReadClass<Elf32_Ehdr, Elf32_Phdr>(fd);
  return core::ElfFacts{};
}

}  // namespace kv::platform
