#include "platform/Environment.h"

#include <errno.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/PrivatePath.h"

namespace kv::platform {
namespace {

std::string HomeDirectory() {
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

std::string PrivateDirectory() {
  const char* cache = getenv("XDG_CACHE_HOME");
  // Relative values are invalid for XDG variables and are ignored.
  if (cache != nullptr && cache[0] == '/') return JoinPath(cache, "kelvaro");
  const std::string home = HomeDirectory();
  if (home.empty()) return {};
  return JoinPath(JoinPath(home, ".cache"), "kelvaro");
}

// Every missing directory on the way, the last one closed to others.
bool MakeDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

Status DataDirectory(std::string* dir) {
  const char* temp = getenv("TEMP");
  if (temp != nullptr && *temp != '\0') {
    *dir = temp;
    return {};
  }
  *dir = PrivateDirectory();
  if (dir->empty()) return Status::Failure("no home directory to keep the files in");
  // Nothing is made on a way that someone else can change.
  const uid_t user = geteuid();
  if (Status way = CheckWayToPrivateDirectory(*dir, user); !way) return way;
  if (!MakeDirectories(*dir)) {
    return Status::Failure("cannot make the directory " + *dir + ": " + strerror(errno), errno);
  }
  // What was missing may have been made by someone else meanwhile, in a
  // shared sticky directory on the way.
  if (Status way = CheckWayToPrivateDirectory(*dir, user); !way) return way;
  struct stat info {};
  if (lstat(dir->c_str(), &info) != 0) {
    return Status::Failure("cannot examine " + *dir + ": " + strerror(errno), errno);
  }
  if (!S_ISDIR(info.st_mode)) return Status::Failure(*dir + " is not a directory");
  if (info.st_uid != user) {
    return Status::Failure(*dir + " belongs to another user (uid " + std::to_string(info.st_uid) +
                           ")");
  }
  // Ours, but open to others (made by hand, or by an older version): close it.
  if ((info.st_mode & 0077) != 0 && chmod(dir->c_str(), info.st_mode & 0700) != 0) {
    return Status::Failure("cannot close " + *dir + " to other users: " + strerror(errno), errno);
  }
  return {};
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

uint32_t OwnProcessId() { return static_cast<uint32_t>(getpid()); }

std::string OwnExecutableDirectory() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return {};
  // A replaced executable reads back as "PATH (deleted)"; only the file name
  // carries the suffix, so the directory is right either way.
  const std::string path(buffer, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace kv::platform
