// Other network namespaces: a container's sockets are in a namespace of its
// own, which netlink on our socket never shows. Every namespace some process
// runs in is found through /proc/PID/ns/net, and its tables are read through
// /proc/PID/net of one of its processes (which needs no right to enter it).

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

#include "platform/linux/ConnectionTableLinux.h"

namespace kv::platform {
namespace {

// The inode of a namespace link "net:[4026531840]".
bool NamespaceInode(std::string_view link, uint64_t* inode) {
  constexpr std::string_view kPrefix = "net:[";
  if (!link.starts_with(kPrefix) || !link.ends_with(']')) return false;
  const std::string_view digits = link.substr(kPrefix.size(), link.size() - kPrefix.size() - 1);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *inode);
  return ec == std::errc() && end == digits.data() + digits.size() && !digits.empty();
}

}  // namespace

Status FindOtherNamespaces(uint64_t own, std::map<uint64_t, std::vector<uint32_t>>* others,
                           const std::string& procRoot) {
  others->clear();
  const int procFd = open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* proc = procFd < 0 ? nullptr : fdopendir(procFd);
  if (proc == nullptr) {
    const int number = errno;
    if (procFd >= 0) close(procFd);
    return Status::Failure("cannot list " + procRoot + ": " + std::strerror(number), number);
  }
  Status status;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(proc);
    if (entry == nullptr) {
      if (errno != 0) {
        status = Status::Failure("cannot list " + procRoot + ": " + std::strerror(errno), errno);
      }
      break;
    }
    uint32_t pid = 0;
    const std::string_view name = entry->d_name;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc() || end != name.data() + name.size() || pid == 0) continue;
    // Processes that ended, and those whose namespace we may not look at,
    // are left out: their namespace's sockets are found through another
    // process or not at all, as for a helper without its rights.
    char link[64];
    const ssize_t length =
        readlinkat(procFd, (std::string(name) + "/ns/net").c_str(), link, sizeof link);
    uint64_t inode = 0;
    if (length <= 0 ||
        !NamespaceInode(std::string_view(link, static_cast<size_t>(length)), &inode) ||
        inode == own) {
      continue;
    }
    (*others)[inode].push_back(pid);
  }
  closedir(proc);
  return status;
}

std::string NamespaceLabel(uint64_t inode, const std::string& netnsDir) {
  // `ip netns add` keeps a namespace alive with a file bound on it there;
  // only a file on the namespaces' own file system is one.
  struct stat own {};
  const bool known = stat("/proc/self/ns/net", &own) == 0;
  if (DIR* dir = known ? opendir(netnsDir.c_str()) : nullptr) {
    std::string name;
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      struct stat info {};
      if (fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && info.st_ino == inode &&
          info.st_dev == own.st_dev) {
        name = entry->d_name;
        break;
      }
    }
    closedir(dir);
    if (!name.empty()) return "netns " + name;
  }
  return "net:[" + std::to_string(inode) + "]";
}

}  // namespace kv::platform
