#include "core/LoaderRun.h"

namespace kv::core {

bool MayBeProgramInterpreter(const ElfFacts& image) {
  return image.elf && image.sharedObject && !image.interpreter;
}

ProgramOfProcess FindProgramOfProcess(const ElfFacts& image, const MappedIdentity& imageFile,
                                      const std::vector<MappedFile>& maps,
                                      const ReadMappedElf& readElf) {
  if (!MayBeProgramInterpreter(image)) return {};
  // The program is the first file the loader mapped. The listing cannot
  // say which: it is ordered by address, not by time. A program linked to a
  // fixed address (ET_EXEC; only a program can be) lies where it was linked
  // to, below every file mmap placed. Any other is placed by mmap, which
  // hands out addresses from the top down: the first file mapped lies
  // highest, each library after it lower. (The kernel put the loader itself,
  // and the vdso after it, above the program; on kernels that placed the
  // loader lower, the program still lies highest of the rest.) So the
  // program is the lowest executable mapping of another file than the
  // loader when that is an ET_EXEC program, else the highest.
  const MappedFile* lowest = nullptr;
  const MappedFile* highest = nullptr;
  for (const MappedFile& mapped : maps) {
    if (!mapped.executable || mapped.file == imageFile) continue;
    if (lowest == nullptr || mapped.start < lowest->start) lowest = &mapped;
    if (highest == nullptr || mapped.start > highest->start) highest = &mapped;
  }
  if (highest == nullptr) return {};
  // Whether a file is the program cannot be told unread; the image's own
  // hash would then be a guess, and a wrong one for a loader run.
  if (lowest != highest) {
    const std::optional<ElfFacts> facts = readElf(*lowest);
    if (!facts) return {ProgramRun::ProgramNotReadable, *lowest};
    if (facts->elf && !facts->sharedObject && facts->interpreter) {
      return {ProgramRun::ThroughLoader, *lowest};
    }
  }
  const std::optional<ElfFacts> facts = readElf(*highest);
  if (!facts) return {ProgramRun::ProgramNotReadable, *highest};
  if (!facts->elf || !facts->interpreter) return {};
  return {ProgramRun::ThroughLoader, *highest};
}

}  // namespace kv::core
