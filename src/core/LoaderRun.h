#pragma once
// Which program a process runs when its image is the program interpreter
// (the dynamic loader) started as the program itself:
//
//   /lib64/ld-linux-x86-64.so.2 /tmp/svchost
//
// The kernel then starts the loader: the process's image, its short name
// and its executable link all name the loader, and the program is one more
// file the loader mapped. A known tool started so must still be found by
// its own content, so the program is told by what the files are, never by
// their names: the loader is an ELF file of type ET_DYN without a PT_INTERP
// header (a program linked static and position-independent is one too), and
// it has mapped, executable, another ELF file that does have PT_INTERP.

#include <functional>
#include <optional>
#include <vector>

#include "core/MappedFiles.h"

namespace kv::core {

// What an ELF file's header and program headers tell.
struct ElfFacts {
  bool elf = false;           // an ELF file (32 or 64 bits) in this machine's byte order
  bool sharedObject = false;  // of type ET_DYN
  bool interpreter = false;   // has a PT_INTERP header: started through the interpreter it names
};

// An image that may be a program interpreter run as the program: ET_DYN
// without PT_INTERP (or a static position-independent program; its
// mappings tell which).
bool MayBeProgramInterpreter(const ElfFacts& image);

enum class ProgramRun {
  OwnImage,            // the process runs its own image
  ThroughLoader,       // its image is the loader, running the program mapped
  ProgramNotReadable,  // the program the loader may run cannot be read to tell
};

struct ProgramOfProcess {
  ProgramRun run = ProgramRun::OwnImage;
  MappedFile program;  // ThroughLoader and ProgramNotReadable: the program's mapping
};

// The ELF facts of a mapped file, read from the file its path names now,
// when that is still the file mapped; nullopt when it cannot be opened, or
// is another file now.
using ReadMappedElf = std::function<std::optional<ElfFacts>(const MappedFile&)>;

// The program of a process whose image has the given facts and identity,
// from its mappings (ParseMappedFiles). A static program that maps no other
// program runs its own image; so does a loader started with nothing to run.
// readElf is asked of two mappings at most.
ProgramOfProcess FindProgramOfProcess(const ElfFacts& image, const MappedIdentity& imageFile,
                                      const std::vector<MappedFile>& maps,
                                      const ReadMappedElf& readElf);

}  // namespace kv::core
