// The image through /proc/PID/exe: the kernel opens the very file the
// process was started from, even when its name is gone or names another file
// now. Opening it needs the right to look into the process (same user, or
// cap_sys_ptrace) and to read the file (or cap_dac_read_search).

#include "platform/ImageHash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/linux/CheckedOpen.h"
#include "platform/linux/ConnectionTableLinux.h"
#include "platform/linux/ElfHeader.h"
#include "platform/linux/FileDigest.h"
#include "platform/linux/LoadedProgram.h"
#include "platform/linux/ProcFiles.h"

namespace kv::platform {
namespace {

core::ImageKey KeyOf(const struct stat& info) {
  return core::ImageKey{
      core::FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)},
      static_cast<uint64_t>(info.st_size), ChangeTimeOf(info)};
}

Status DigestOfImage(ProcessImageFile* file, int fd, DigestKind kind, std::string* hex) {
  if (!file->IsOpen()) return Status::Failure("the image is not open");
  uint64_t bytes = 0;
  if (Status read = DigestOfDescriptor(fd, kind, hex, &bytes); !read) return read;
  struct stat after {};
  if (fstat(fd, &after) != 0 || !(KeyOf(after) == file->Key()) || bytes != file->Key().size) {
    hex->clear();
    return Status::Failure("the image changed while it was read");
  }
  return {};
}

bool NamesFile(int dirFd, const std::string& path, const struct stat& image) {
  if (path.empty() || path.front() != '/') return false;
  struct stat named {};
  // Relative to the process's root directory, else from our own.
  const char* name = dirFd == AT_FDCWD ? path.c_str() : path.c_str() + 1;
  return fstatat(dirFd, name, &named, 0) == 0 && named.st_dev == image.st_dev &&
         named.st_ino == image.st_ino;
}

// The kernel writes the link of a file without a name as its last path with
// " (deleted)" after it, and a memfd's as "/memfd:NAME (deleted)". A file
// may itself be called "x (deleted)": the words alone prove nothing, so the
// path is looked up, in the process's own view of the file system (its root
// directory: a container has its own).
core::ImageFileState StateOf(const std::string& processDir, const struct stat& image) {
  char buffer[4096];
  const ssize_t length = readlink((processDir + "/exe").c_str(), buffer, sizeof buffer);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) {
    return image.st_nlink == 0 ? core::ImageFileState::Deleted : core::ImageFileState::File;
  }
  const std::string link(buffer, static_cast<size_t>(length));
  constexpr std::string_view kSuffix = " (deleted)";
  const bool marked = link.size() > kSuffix.size() && link.ends_with(kSuffix);
  if (!marked && image.st_nlink > 0) return core::ImageFileState::File;
  const std::string path = marked ? link.substr(0, link.size() - kSuffix.size()) : link;
  if (path.starts_with("/memfd:") && image.st_nlink == 0) return core::ImageFileState::Memory;
  const int root = open((processDir + "/root").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int dir = root >= 0 ? root : AT_FDCWD;
  const bool named =
      image.st_nlink > 0 && (NamesFile(dir, link, image) || NamesFile(dir, path, image));
  if (root >= 0) close(root);
  return named ? core::ImageFileState::File : core::ImageFileState::Deleted;
}

std::string UnreadableProgramReason(const LoadedProgram& program) {
  if (program.error != 0) return strerror(program.error);
  if (program.state != core::ImageFileState::File) return "its file is gone";
  return "its path names another file now";
}

}  // namespace

void ProcessImageFile::Close() {
  if (handle_ != kClosed) close(static_cast<int>(handle_));
  handle_ = kClosed;
}

Status OpenProcessImage(uint32_t pid, const core::FileIdentity& expected, ProcessImageFile* file) {
  *file = ProcessImageFile();
  const std::string processDir = "/proc/" + std::to_string(pid);
  // The process's folder, held open: what is read through it is of this
  // process, even if it ends meanwhile and another takes its identifier.
  const int dir = open(processDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int fd = dir < 0 ? -1 : openat(dir, "exe", O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    if (dir >= 0) close(dir);
    if (error == ENOENT || error == ESRCH) {
      return Status::Failure("process " + std::to_string(pid) + " has ended", error);
    }
    return Status::Failure(
        "cannot open the image of process " + std::to_string(pid) + ": " + strerror(error), error);
  }
  file->handle_ = fd;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(dir);
    file->Close();
    return Status::Failure("the image of process " + std::to_string(pid) + " is no regular file");
  }
  file->key_ = KeyOf(info);
  if (!(file->key_.file == expected)) {
    close(dir);
    file->Close();
    return Status::Failure("process " + std::to_string(pid) +
                           " no longer runs the image it was listed with");
  }
  file->state_ = StateOf(processDir, info);
  // The image is the loader run as the program: the program it runs takes
  // the image's place, or nothing is read at all.
  LoadedProgram program;
  const Status found = FindLoadedProgram(dir, fd, info, &program);
  close(dir);
  if (!found) {
    file->Close();
    return found;
  }
  if (program.run == core::ProgramRun::OwnImage) return {};
  file->Close();
  file->loadedProgram_ = program.path;
  if (program.run == core::ProgramRun::ProgramNotReadable) {
    file->state_ = program.state;
    return Status::Failure("cannot read " + program.path + ", which process " +
                               std::to_string(pid) +
                               " runs through the loader: " + UnreadableProgramReason(program),
                           program.error);
  }
  file->handle_ = program.fd;
  file->key_ = KeyOf(program.info);
  file->state_ = core::ImageFileState::File;
  return {};
}

Status Sha256OfImage(ProcessImageFile* file, std::string* hex) {
  return DigestOfImage(file, static_cast<int>(file->handle_), DigestKind::Sha256, hex);
}

Status Md5OfImage(ProcessImageFile* file, std::string* hex) {
  return DigestOfImage(file, static_cast<int>(file->handle_), DigestKind::Md5, hex);
}

Status ReadImageKeyByPath(const std::string& path, const core::FileIdentity& expected,
                          core::ImageKey* key) {
  struct stat info {};
  const int fd = OpenCheckedFile(
      path, [&expected](const struct stat& file) { return KeyOf(file).file == expected; }, &info);
  if (fd == kAnotherFile) return Status::Failure(path + " is no longer the file listed");
  if (fd < 0) {
    const int error = errno;
    return Status::Failure("cannot look at " + path + ": " + strerror(error), error);
  }
  const std::optional<core::ElfFacts> facts = ReadElfFacts(fd);
  close(fd);
  // Its process may run another program through it: only a look at that
  // process tells which.
  if (!facts || core::MayBeProgramInterpreter(*facts)) {
    return Status::Failure(path + " may be the loader running another program");
  }
  *key = KeyOf(info);
  return {};
}

Status Sha256OfFile(const std::string& path, std::string* hex) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return Status::Failure("cannot open " + path + ": " + strerror(errno), errno);
  }
  Status status = DigestOfDescriptor(fd, DigestKind::Sha256, hex, nullptr);
  close(fd);
  return status;
}

bool AccessDenied(const Status& status) {
  return !status && (status.number() == EACCES || status.number() == EPERM);
}

bool UserMaySeeProcess(uint32_t pid) {
  struct stat dir {};
  if (stat(("/proc/" + std::to_string(pid)).c_str(), &dir) != 0) return false;
  return ReadProcView().Sees(dir.st_uid);
}

}  // namespace kv::platform
