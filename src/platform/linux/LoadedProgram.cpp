#include "platform/linux/LoadedProgram.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/MappedFiles.h"
#include "platform/linux/CheckedOpen.h"
#include "platform/linux/ElfHeader.h"
#include "platform/linux/ProcFiles.h"

namespace kv::platform {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

// The whole of a /proc file (the maps of a large program run to a few
// hundred kilobytes); false with errno set when it cannot be read.
bool ReadProcFile(int processFd, const char* name, std::string* text) {
  const int fd = openat(processFd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text->append(buffer, static_cast<size_t>(got));
  }
  const int error = errno;
  close(fd);
  errno = error;
  return got == 0;
}

// The latest the process may have started, in nanoseconds since 1970: its
// start in clock ticks since boot (counted down to the tick), a tick later,
// on the clock that counts from boot, moved to the wall clock's time of boot.
std::optional<int64_t> LatestStart(int processFd) {
  const std::optional<uint64_t> ticks = ReadStartTime(processFd, ".");
  const long perSecond = sysconf(_SC_CLK_TCK);
  timespec wall{};
  timespec sinceBoot{};
  if (!ticks || perSecond <= 0 || clock_gettime(CLOCK_REALTIME, &wall) != 0 ||
      clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0) {
    return std::nullopt;
  }
  const auto ns = [](const timespec& at) {
    return static_cast<int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec;
  };
  const int64_t tick = 1000000000 / static_cast<int64_t>(perSecond);
  return ns(wall) - ns(sinceBoot) + static_cast<int64_t>(*ticks + 1) * tick;
}

// The names a maps path may stand for: as written, and with the kernel's
// "\012" read back as the line break it stands for.
std::vector<std::string> NamesOf(const std::string& path) {
  std::vector<std::string> names{path};
  std::string unescaped;
  for (size_t at = 0; at < path.size(); ++at) {
    if (path.compare(at, 4, "\\012") == 0) {
      unescaped += '\n';
      at += 3;
    } else {
      unescaped += path[at];
    }
  }
  if (unescaped != path) names.push_back(std::move(unescaped));
  return names;
}

// A file as a maps line names it.
core::MappedIdentity MappedIdentityOf(const struct stat& info) {
  return {major(info.st_dev), minor(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// Opens the mapped file by its path and reads its ELF facts: kept open in
// *fd while it is the program's candidate.
class MappedFileReader {
 public:
  explicit MappedFileReader(std::optional<int64_t> startedBy) : startedBy_(startedBy) {}
  ~MappedFileReader() { Close(); }
  MappedFileReader(const MappedFileReader&) = delete;
  MappedFileReader& operator=(const MappedFileReader&) = delete;

  std::optional<core::ElfFacts> Read(const core::MappedFile& mapped) {
    Close();
    error_ = 0;
    for (const std::string& name : NamesOf(mapped.path)) {
      // The capture helper opens it with its rights: never a device or a
      // pipe that took its name.
      struct stat info {};
      const int fd = OpenCheckedFile(
          name,
          [&mapped](const struct stat& file) { return MappedIdentityOf(file) == mapped.file; },
          &info);
      if (fd < 0) {
        error_ = fd == kAnotherFile ? 0 : errno;
        continue;
      }
      // Written to or changed since the process started (the change time
      // moves with every write): what it holds now may not be what was
      // mapped. Without the start, nothing can be vouched for. A program
      // copied and started within the same tick counts as unchanged: the
      // start is known to the tick only.
      const int64_t changed =
          static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
      if (!startedBy_ || changed >= *startedBy_) {
        close(fd);
        return std::nullopt;
      }
      std::optional<core::ElfFacts> facts = ReadElfFacts(fd);
      if (!facts) {
        error_ = errno;
        close(fd);
        return std::nullopt;
      }
      fd_ = fd;
      info_ = info;
      path_ = name;
      return facts;
    }
    return std::nullopt;
  }

  // The file read last, handed over open.
  int Take(struct stat* info, std::string* path) {
    *info = info_;
    *path = path_;
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  int error() const { return error_; }

 private:
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  std::optional<int64_t> startedBy_;
  int fd_ = -1;
  struct stat info_ {};
  std::string path_;
  int error_ = 0;
};

}  // namespace

Status FindLoadedProgram(int processFd, int imageFd, const struct stat& image,
                         LoadedProgram* program) {
  *program = LoadedProgram();
  const std::optional<core::ElfFacts> facts = ReadElfFacts(imageFd);
  if (!facts || !core::MayBeProgramInterpreter(*facts)) return {};
  std::string maps;
  if (!ReadProcFile(processFd, "maps", &maps)) {
    const int error = errno;
    return Status::Failure(std::string("cannot read the process's mappings: ") + strerror(error),
                           error);
  }
  MappedFileReader reader(LatestStart(processFd));
  const core::ProgramOfProcess found = core::FindProgramOfProcess(
      *facts, MappedIdentityOf(image), core::ParseMappedFiles(maps),
      [&reader](const core::MappedFile& mapped) { return reader.Read(mapped); });
  program->run = found.run;
  if (found.run == core::ProgramRun::ThroughLoader) {
    program->fd = reader.Take(&program->info, &program->path);
  } else if (found.run == core::ProgramRun::ProgramNotReadable) {
    std::string path = found.program.path;
    const bool gone = path.size() > kDeletedSuffix.size() && path.ends_with(kDeletedSuffix);
    if (gone) path.resize(path.size() - kDeletedSuffix.size());
    program->path = NamesOf(path).back();
    program->state = !gone                         ? core::ImageFileState::File
                     : path.starts_with("/memfd:") ? core::ImageFileState::Memory
                                                   : core::ImageFileState::Deleted;
    program->error = reader.error();
  }
  return {};
}

}  // namespace kv::platform
