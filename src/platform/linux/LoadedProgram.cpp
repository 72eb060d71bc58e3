#include "platform/linux/LoadedProgram.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/MappedFiles.h"
#include "platform/linux/CheckedOpen.h"
#include "platform/linux/ElfHeader.h"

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
  // processFd: the process's /proc folder, through whose root its paths are
  // looked up first (a container's are its own).
  explicit MappedFileReader(int processFd)
      : root_("/proc/self/fd/" + std::to_string(processFd) + "/root") {}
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
      const auto isMapped = [&mapped](const struct stat& file) {
        return MappedIdentityOf(file) == mapped.file;
      };
      int fd = OpenCheckedFile(root_ + name, isMapped, &info);
      if (fd < 0) fd = OpenCheckedFile(name, isMapped, &info);
      if (fd < 0) {
        error_ = fd == kAnotherFile ? 0 : errno;
        continue;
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

  // Whether path names a file now, in the process's view or ours.
  bool Names(const std::string& path) const {
    struct stat info {};
    return stat((root_ + path).c_str(), &info) == 0 || stat(path.c_str(), &info) == 0;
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
  std::string root_;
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
  MappedFileReader reader(processFd);
  const core::ProgramOfProcess found = core::FindProgramOfProcess(
      *facts, MappedIdentityOf(image), core::ParseMappedFiles(maps),
      [&reader](const core::MappedFile& mapped) { return reader.Read(mapped); });
  program->run = found.run;
  if (found.run == core::ProgramRun::ThroughLoader) {
    program->fd = reader.Take(&program->info, &program->path);
  } else if (found.run == core::ProgramRun::ProgramNotReadable) {
    std::string path = found.program.path;
    const bool unnamed = path.size() > kDeletedSuffix.size() && path.ends_with(kDeletedSuffix);
    if (unnamed) path.resize(path.size() - kDeletedSuffix.size());
    program->path = NamesOf(path).back();
    // Its name gone, or given to another file (replaced): only a file gone
    // is told as deleted; a replaced one is simply not readable.
    program->state = !unnamed                      ? core::ImageFileState::File
                     : path.starts_with("/memfd:") ? core::ImageFileState::Memory
                     : reader.Names(program->path) ? core::ImageFileState::File
                                                   : core::ImageFileState::Deleted;
    program->error = reader.error();
  }
  return {};
}

}  // namespace kv::platform
