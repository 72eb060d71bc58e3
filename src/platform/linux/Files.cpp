// A whole-file write is a new file beside the target, renamed over it: the
// rename is atomic within a directory, so a reader sees either the old file
// or the new one whole, and a failure at any step leaves the old file as it
// was. rename(2) replaces a symbolic link at the target instead of writing
// through it, so a link planted in a shared temporary directory cannot send
// our data elsewhere. The files hold which programs talk to whom: they are
// made readable by their owner alone.
//
// Reading back goes through one descriptor opened without following links
// and without blocking (a pipe planted at the name would otherwise hold the
// reader until someone writes to it); everything is checked on that
// descriptor, so the file checked is the file read.

#include "platform/Files.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "core/ImageName.h"
#include "platform/linux/OwnFile.h"

namespace kv::platform {
namespace {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name no one else is likely to pick: pid, a counter for this process and
// the clock. O_EXCL makes a clash an error rather than a shared file, and a
// clash only costs another try.
std::string TemporaryName(const std::string& path, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::string dir = DirectoryOf(path);
  return (dir == "/" ? "" : dir) + "/." + std::string(core::FileNameOf(path)) + ".tmp-" +
         std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(now.tv_nsec ^ attempt);
}

Status Fail(const std::string& what, const std::string& path, int number) {
  return Status::Failure(what + " " + path + ": " + strerror(number), number);
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// Empty when the user's file of info is the one expected, closed to others'
// writes and small enough; else what it is instead.
std::string NotTheFileExpected(const struct stat& info, const FileIdentity& expected,
                               size_t maxBytes) {
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "other users may write it";
  if (!(IdentityOf(info) == expected)) return "it is not the file the capture helper wrote";
  if (static_cast<uint64_t>(info.st_size) > maxBytes) {
    return "it is larger than " + std::to_string(maxBytes) + " bytes";
  }
  return {};
}

}  // namespace

Status WriteFileAtomically(const std::string& path, std::string_view data, FileIdentity* written) {
  if (path.empty() || path.back() == '/') return Fail("cannot write", path, EISDIR);

  std::string temporary;
  int fd = -1;
  for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = TemporaryName(path, attempt);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) {
      return Fail("cannot create a temporary file for", path, errno);
    }
  }
  if (fd < 0) return Fail("cannot create a temporary file for", path, EEXIST);

  // Flushed to the disk before the rename, so a crash cannot leave an empty
  // file where the previous one was.
  struct stat info {};
  const bool complete = WriteAll(fd, data) && fsync(fd) == 0 && fstat(fd, &info) == 0;
  const int writeErrno = errno;
  const bool closed = close(fd) == 0;
  const int closeErrno = errno;
  if (!complete || !closed) {
    unlink(temporary.c_str());
    return Fail("cannot write", path, !complete ? writeErrno : closeErrno);
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int renameErrno = errno;
    unlink(temporary.c_str());
    return Fail("cannot replace", path, renameErrno);
  }
  if (written != nullptr) *written = IdentityOf(info);
  return {};
}

Status ReadOwnFile(const std::string& path, const FileIdentity& expected, size_t maxBytes,
                   std::string* content) {
  content->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Fail("cannot open", path, errno);
  struct stat info {};
  std::string problem = OwnFileProblem(fd, &info);
  if (problem.empty()) problem = NotTheFileExpected(info, expected, maxBytes);
  if (problem.empty()) {
    content->resize(static_cast<size_t>(info.st_size));
    size_t got = 0;
    while (got < content->size()) {
      const ssize_t n = read(fd, content->data() + got, content->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        problem = n < 0 ? std::string("cannot read it: ") + strerror(errno) : "it was cut short";
        break;
      }
      got += static_cast<size_t>(n);
    }
  }
  close(fd);
  if (problem.empty()) return {};
  content->clear();
  return Status::Failure(path + ": " + problem);
}

}  // namespace kv::platform
