// A process whose image is the loader run as the program: the maps a
// process of each kind shows, and which program each one runs.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "core/LoaderRun.h"
#include "core/MappedFiles.h"

namespace kv::core {
namespace {

// The files of the fixtures: device fe:00, by inode.
constexpr uint64_t kLoader = 332383;
constexpr uint64_t kLibc = 332835;
constexpr uint64_t kSleep = 248056;
constexpr uint64_t kStatic = 401122;
constexpr uint64_t kTool = 500001;
constexpr uint64_t kFixed = 500002;

// /lib64/ld-linux-x86-64.so.2 /usr/bin/sleep 30, as kernel 6.18 lists it:
// the loader on top, the vdso below it, the program the loader mapped first
// right below, its library lower still.
constexpr const char* kLoaderRun =
    "555576141000-555576162000 rw-p 00000000 00:00 0                          [heap]\n"
    "7ff4e5d1e000-7ff4e5d75000 r--p 00000000 fe:00 320475                     "
    "/usr/lib/locale/C.utf8/LC_CTYPE\n"
    "7ff4e5d7c000-7ff4e5da2000 r--p 00000000 fe:00 332835                     "
    "/usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "7ff4e5da2000-7ff4e5ef8000 r-xp 00026000 fe:00 332835                     "
    "/usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "7ff4e5f51000-7ff4e5f5e000 rw-p 00000000 00:00 0 \n"
    "7ff4e5f6e000-7ff4e5f70000 r--p 00000000 fe:00 248056                     /usr/bin/sleep\n"
    "7ff4e5f70000-7ff4e5f75000 r-xp 00002000 fe:00 248056                     /usr/bin/sleep\n"
    "7ff4e5f78000-7ff4e5f79000 rw-p 0000a000 fe:00 248056                     /usr/bin/sleep\n"
    "7ff4e5f79000-7ff4e5f7d000 r--p 00000000 00:00 0                          [vvar]\n"
    "7ff4e5f7f000-7ff4e5f81000 r-xp 00000000 00:00 0                          [vdso]\n"
    "7ff4e5f81000-7ff4e5f82000 r--p 00000000 fe:00 332383                     "
    "/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2\n"
    "7ff4e5f82000-7ff4e5fa8000 r-xp 00001000 fe:00 332383                     "
    "/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2\n"
    "7ffcb856d000-7ffcb858e000 rw-p 00000000 00:00 0                          [stack]\n"
    "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0                  [vsyscall]\n";

// sleep started as itself: the kernel mapped it low, the loader and libc
// above it.
constexpr const char* kOrdinary =
    "5601a2c00000-5601a2c02000 r--p 00000000 fe:00 248056                     /usr/bin/sleep\n"
    "5601a2c02000-5601a2c07000 r-xp 00002000 fe:00 248056                     /usr/bin/sleep\n"
    "7f11c0026000-7f11c017c000 r-xp 00026000 fe:00 332835                     "
    "/usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "7f11c0200000-7f11c0226000 r-xp 00001000 fe:00 332383                     "
    "/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2\n";

// A static position-independent program: its own file and the vdso.
constexpr const char* kStaticProgram =
    "7f3a10000000-7f3a10001000 r--p 00000000 fe:00 401122                     /opt/tool/static\n"
    "7f3a10001000-7f3a10090000 r-xp 00001000 fe:00 401122                     /opt/tool/static\n"
    "7f3a10100000-7f3a10102000 r-xp 00000000 00:00 0                          [vdso]\n";

// The loader running a program removed since, whose name has a space.
constexpr const char* kDeletedProgram =
    "7ff4e5da2000-7ff4e5ef8000 r-xp 00026000 fe:00 332835                     "
    "/usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "7ff4e5f70000-7ff4e5f75000 r-xp 00002000 fe:00 500001                     "
    "/tmp/my tool (deleted)\n"
    "7ff4e5f82000-7ff4e5fa8000 r-xp 00001000 fe:00 332383                     "
    "/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2\n";

// The loader running a program linked to a fixed address (ET_EXEC): it lies
// where it was linked to, below every library.
constexpr const char* kFixedAddressProgram =
    "00400000-00401000 r-xp 00000000 fe:00 500002                             /tmp/fixed\n"
    "7ff4e5da2000-7ff4e5ef8000 r-xp 00026000 fe:00 332835                     "
    "/usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "7ff4e5f82000-7ff4e5fa8000 r-xp 00001000 fe:00 332383                     "
    "/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2\n";

constexpr ElfFacts kInterpreter{true, true, false};  // the loader, or a static PIE
constexpr ElfFacts kPie{true, true, true};           // a program, or glibc's libc.so.6
constexpr ElfFacts kFixedExecutable{true, false, true};

MappedIdentity File(uint64_t inode) { return {0xfe, 0, inode}; }

TEST(MappedFiles, EachFileMappingWithItsIdentityAndPathAsWritten) {
  const std::vector<MappedFile> files =
      ParseMappedFiles(std::string(kDeletedProgram) +
                       "7f0000000000-7f0000001000 r-xp 00000000 103:1a 77  /odd\\012name\n"
                       "7f0000002000-7f0000003000 rw-p 00000000 00:00 0\n"
                       "not a line of maps\n"
                       "7f0000004000-7f0000005000 r-xp 00000000 fe:00 notanumber /x\n"
                       "7f0000006000 r-xp 00000000 fe:00 12 /no/range\n"
                       "7f0000008000-7f0000009000 r--s 00000000 00:05 9 /SYSV00000000 (deleted)");
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(files[1].path, "/tmp/my tool (deleted)");
  EXPECT_EQ(files[1].file, File(kTool));
  EXPECT_TRUE(files[1].executable);
  EXPECT_EQ(files[1].start, 0x7ff4e5f70000u);
  EXPECT_EQ(files[1].end, 0x7ff4e5f75000u);
  EXPECT_EQ(files[3].path, "/odd\\012name");
  EXPECT_EQ(files[3].file, (MappedIdentity{0x103, 0x1a, 77}));
  EXPECT_FALSE(files[4].executable);
  // The heap, the stack and the vdso are no files.
  for (const MappedFile& file : ParseMappedFiles(kLoaderRun)) {
    EXPECT_EQ(file.path.front(), '/') << file.path;
  }
}

struct Case {
  const char* what;
  const char* maps;
  uint64_t image;
  ElfFacts imageFacts;
  // What reading each file by its path gives; a file not here cannot be read.
  std::map<uint64_t, ElfFacts> readable;
  ProgramRun run;
  std::string program;  // its path, for a run other than OwnImage
};

TEST(LoaderRun, TheProgramIsTheFileTheLoaderMappedFirst) {
  const Case cases[] = {
      {"the loader running sleep",
       kLoaderRun,
       kLoader,
       kInterpreter,
       {{kSleep, kPie}, {kLibc, kPie}},
       ProgramRun::ThroughLoader,
       "/usr/bin/sleep"},
      {"sleep started as itself", kOrdinary, kSleep, kPie, {}, ProgramRun::OwnImage, ""},
      {"a static PIE", kStaticProgram, kStatic, kInterpreter, {}, ProgramRun::OwnImage, ""},
      {"a loader running a program removed since",
       kDeletedProgram,
       kLoader,
       kInterpreter,
       {{kLibc, kPie}},
       ProgramRun::ProgramNotReadable,
       "/tmp/my tool (deleted)"},
      {"a loader running a program it may not read",
       kLoaderRun,
       kLoader,
       kInterpreter,
       {{kLibc, kPie}},
       ProgramRun::ProgramNotReadable,
       "/usr/bin/sleep"},
      {"a program linked to a fixed address, below the libraries",
       kFixedAddressProgram,
       kLoader,
       kInterpreter,
       {{kFixed, kFixedExecutable}, {kLibc, kPie}},
       ProgramRun::ThroughLoader,
       "/tmp/fixed"},
      {"a static PIE that mapped a file that is no program",
       kLoaderRun,
       kLoader,
       kInterpreter,
       {{kSleep, ElfFacts{}}, {kLibc, kPie}},
       ProgramRun::OwnImage,
       ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    int reads = 0;
    const ProgramOfProcess found =
        FindProgramOfProcess(test.imageFacts, File(test.image), ParseMappedFiles(test.maps),
                             [&](const MappedFile& mapped) -> std::optional<ElfFacts> {
                               ++reads;
                               const auto readable = test.readable.find(mapped.file.inode);
                               if (readable == test.readable.end()) return std::nullopt;
                               return readable->second;
                             });
    EXPECT_EQ(found.run, test.run);
    if (test.run != ProgramRun::OwnImage) {
      EXPECT_EQ(found.program.path, test.program);
    }
    EXPECT_LE(reads, 2);
  }
}

TEST(LoaderRun, OnlyAnImageOfTypeEtDynWithoutAnInterpreterIsLookedInto) {
  for (const ElfFacts& image : {kPie, kFixedExecutable, ElfFacts{}, ElfFacts{false, true, false}}) {
    bool read = false;
    const ProgramOfProcess found =
        FindProgramOfProcess(image, File(kLoader), ParseMappedFiles(kLoaderRun),
                             [&](const MappedFile&) -> std::optional<ElfFacts> {
                               read = true;
                               return kPie;
                             });
    EXPECT_EQ(found.run, ProgramRun::OwnImage);
    EXPECT_FALSE(read);
  }
}

}  // namespace
}  // namespace kv::core
