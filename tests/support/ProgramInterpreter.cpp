#include "support/ProgramInterpreter.h"

#include <elf.h>
#include <link.h>

#include <fstream>

namespace kv::test {

std::string InterpreterOf(const std::string& program) {
  std::ifstream file(program, std::ios::binary);
  ElfW(Ehdr) header{};
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return "";
  for (int i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) entry{};
    file.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof entry));
    if (!file.read(reinterpret_cast<char*>(&entry), sizeof entry)) return "";
    if (entry.p_type != PT_INTERP) continue;
    std::string path(entry.p_filesz, '\0');
    file.seekg(static_cast<std::streamoff>(entry.p_offset));
    if (!file.read(path.data(), static_cast<std::streamsize>(path.size()))) return "";
    return path.substr(0, path.find('\0'));
  }
  return "";
}

}  // namespace kv::test
