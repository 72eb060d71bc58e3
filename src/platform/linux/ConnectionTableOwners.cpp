// Owners of sockets: the kernel lists sockets by inode, and a process's
// descriptors to sockets read back as links "socket:[INODE]" under
// /proc/PID/fd. One pass over every process's descriptor directory gives the
// owners of all sockets at once. This pass is the real cost of a capture, so
// it works with directory handles (openat, readlinkat) instead of building
// paths. A socket can be held by several processes (a child inherits its
// parent's descriptors): every holder is kept, so none can hide behind
// another.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/linux/ConnectionTableLinux.h"

namespace kv::platform {
namespace {

using InodeIndex = std::unordered_map<uint64_t, size_t>;

bool ParseDecimal(std::string_view text, uint64_t* value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The inode of a descriptor link "socket:[12345]"; false for other links.
bool SocketInode(std::string_view link, uint64_t* inode) {
  constexpr std::string_view kPrefix = "socket:[";
  if (link.size() < kPrefix.size() + 2 || link.substr(0, kPrefix.size()) != kPrefix ||
      link.back() != ']') {
    return false;
  }
  return ParseDecimal(link.substr(kPrefix.size(), link.size() - kPrefix.size() - 1), inode);
}

// An identifier that names no process any more: it ended while we looked.
bool Ended(int number) { return number == ENOENT || number == ESRCH; }

// Not ours to read: the scan cannot tell that nobody else holds a socket.
bool NotOurs(int number) { return number == EACCES || number == EPERM; }

Status ScanFailure(const std::string& what, int number) {
  return Status::Failure(
      "cannot read the processes' descriptors: " + what + ": " + std::strerror(number), number);
}

class DescriptorScan {
 public:
  DescriptorScan(std::vector<KernelSocket>* sockets, const InodeIndex* wanted, OwnerScan* result)
      : sockets_(sockets), wanted_(wanted), result_(result) {}

  // Reads the descriptors of process pid under procDir. A process that has
  // ended is skipped; one whose descriptors we may not read leaves the scan
  // incomplete.
  Status ScanProcess(int procDir, uint32_t pid) {
    char fdPath[32];
    snprintf(fdPath, sizeof fdPath, "%u/fd", pid);
    const int fdDir = openat(procDir, fdPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0) return Skipped(fdPath, errno);
    DIR* descriptors = fdopendir(fdDir);
    if (descriptors == nullptr) {
      // fdopendir looks at the directory again (fstat): a process that ended
      // in between gives ENOENT there, and is skipped like any other.
      const int number = errno;
      close(fdDir);
      return Skipped(fdPath, number);
    }
    Status status;
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(descriptors);
      if (entry == nullptr) {
        if (errno != 0) status = Skipped(fdPath, errno);
        break;
      }
      if (entry->d_name[0] == '.') continue;
      char link[64];
      const ssize_t length = readlinkat(fdDir, entry->d_name, link, sizeof link);
      uint64_t inode = 0;
      if (length <= 0 ||
          !SocketInode(std::string_view(link, static_cast<size_t>(length)), &inode)) {
        if (length < 0 && NotOurs(errno)) result_->complete = false;
        continue;
      }
      const auto found = wanted_->find(inode);
      if (found == wanted_->end()) continue;
      std::vector<uint32_t>& owners = (*sockets_)[found->second].owners;
      // One process may hold the socket through several descriptors.
      if (owners.empty() || owners.back() != pid) owners.push_back(pid);
    }
    closedir(descriptors);
    return status;
  }

 private:
  Status Skipped(const char* what, int number) {
    if (Ended(number)) return {};
    if (NotOurs(number)) {
      result_->complete = false;
      return {};
    }
    return ScanFailure(what, number);
  }

  std::vector<KernelSocket>* sockets_;
  const InodeIndex* wanted_;
  OwnerScan* result_;
};

}  // namespace

Status FindSocketOwners(std::vector<KernelSocket>* sockets, OwnerScan* scan,
                        const std::string& procRoot) {
  *scan = OwnerScan{};
  InodeIndex wanted;
  wanted.reserve(sockets->size());
  for (size_t i = 0; i < sockets->size(); ++i) {
    if ((*sockets)[i].inode != 0) wanted.emplace((*sockets)[i].inode, i);
  }
  if (wanted.empty()) return {};

  const int procFd = open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (procFd < 0) return ScanFailure(procRoot, errno);
  DIR* proc = fdopendir(procFd);
  if (proc == nullptr) {
    const int number = errno;
    close(procFd);
    return ScanFailure(procRoot, number);
  }
  DescriptorScan descriptors(sockets, &wanted, scan);
  Status status;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(proc);
    if (entry == nullptr) {
      if (errno != 0) status = ScanFailure(procRoot, errno);
      break;
    }
    uint64_t pid = 0;
    if (!ParseDecimal(entry->d_name, &pid) || pid == 0 || pid > UINT32_MAX) continue;
    status = descriptors.ScanProcess(procFd, static_cast<uint32_t>(pid));
    if (!status) break;
  }
  closedir(proc);
  return status;
}

}  // namespace kv::platform
