// The way to a private directory is walked one name at a time, each looked at
// with lstat, and a symbolic link met on the way is followed by walking its
// target in turn: every directory the system passes through when it opens the
// path is checked, including those a link leads to, and the directory that
// holds each link.

#include "platform/linux/PrivatePath.h"

#include <errno.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/Environment.h"

namespace kv::platform {
namespace {

// The system gives up after as many links on one path.
constexpr int kMostLinks = 40;

struct Walked {
  std::string path;
  struct stat info;
};

// The names of path, the first one last, so that the next is taken from the
// back and a link's target can be put in front of what is left.
void PushNames(const std::string& path, std::vector<std::string>* pending) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  pending->insert(pending->end(), names.rbegin(), names.rend());
}

bool Trusted(uid_t owner, uid_t user) { return owner == user || owner == 0; }

std::string OwnerText(uid_t owner) { return "another user (uid " + std::to_string(owner) + ")"; }

// Others may rename or remove any entry of a directory that its group or
// others may write, unless it is sticky: then only the owner of an entry (or
// of the directory, or root) may.
bool OpenToOthers(const struct stat& dir) { return (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0; }
bool Sticky(const struct stat& dir) { return (dir.st_mode & S_ISVTX) != 0; }

Status Unsafe(const std::string& dir, const std::string& why, int number = 0) {
  return Status::Failure("cannot keep " + dir + " private: " + why, number);
}

}  // namespace

Status CheckWayToPrivateDirectory(const std::string& dir, uid_t user) {
  if (dir.empty() || dir[0] != '/') return Unsafe(dir, "it is not an absolute path");
  std::vector<Walked> walked(1, Walked{"/", {}});
  if (stat("/", &walked.back().info) != 0) {
    return Unsafe(dir, std::string("cannot examine /: ") + strerror(errno), errno);
  }
  if (!Trusted(walked.back().info.st_uid, user)) {
    return Unsafe(dir, "/ belongs to " + OwnerText(walked.back().info.st_uid));
  }
  std::vector<std::string> pending;
  PushNames(dir, &pending);
  int links = 0;
  while (!pending.empty()) {
    std::string name;
    name.swap(pending.back());
    pending.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      if (walked.size() > 1) walked.pop_back();
      continue;
    }
    const Walked& holder = walked.back();
    const bool shared = OpenToOthers(holder.info);
    if (shared && !Sticky(holder.info)) {
      return Unsafe(dir, "other users may write to " + holder.path);
    }
    const std::string next = JoinPath(holder.path, name);
    struct stat entry {};
    if (lstat(next.c_str(), &entry) != 0) {
      // Missing: the rest of the way is made by the program, closed to others.
      if (errno == ENOENT) return {};
      return Unsafe(dir, "cannot examine " + next + ": " + strerror(errno), errno);
    }
    if (shared && !Trusted(entry.st_uid, user)) {
      return Unsafe(dir, next + ", in the shared directory " + holder.path + ", belongs to " +
                             OwnerText(entry.st_uid));
    }
    // The private directory itself: what it is, its maker checks.
    if (pending.empty()) return {};
    if (S_ISLNK(entry.st_mode)) {
      char target[PATH_MAX];
      const ssize_t length = readlink(next.c_str(), target, sizeof target);
      if (++links > kMostLinks || length <= 0 || static_cast<size_t>(length) >= sizeof target) {
        return Unsafe(dir, "cannot follow the link " + next, ELOOP);
      }
      const std::string to(target, static_cast<size_t>(length));
      if (to[0] == '/') walked.resize(1);
      PushNames(to, &pending);
      continue;
    }
    if (!S_ISDIR(entry.st_mode)) return Unsafe(dir, next + " is not a directory", ENOTDIR);
    if (!Trusted(entry.st_uid, user)) {
      return Unsafe(dir, next + " belongs to " + OwnerText(entry.st_uid));
    }
    walked.push_back(Walked{next, entry});
  }
  return {};
}

namespace {

// Every missing directory on the way, the last one closed to others.
bool MakeDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

Status MakePrivateDirectory(const std::string& dir, uid_t user, WhenOpen whenOpen) {
  // Nothing is made on a way that someone else can change.
  if (Status way = CheckWayToPrivateDirectory(dir, user); !way) return way;
  if (!MakeDirectories(dir)) {
    return Status::Failure("cannot make the directory " + dir + ": " + strerror(errno), errno);
  }
  // What was missing may have been made by someone else meanwhile, in a
  // shared sticky directory on the way.
  if (Status way = CheckWayToPrivateDirectory(dir, user); !way) return way;
  struct stat info {};
  if (lstat(dir.c_str(), &info) != 0) {
    return Status::Failure("cannot examine " + dir + ": " + strerror(errno), errno);
  }
  if (S_ISLNK(info.st_mode)) return Status::Failure(dir + " is not a directory (a symbolic link)");
  if (!S_ISDIR(info.st_mode)) return Status::Failure(dir + " is not a directory");
  if (info.st_uid != user) {
    return Status::Failure(dir + " belongs to another user (uid " + std::to_string(info.st_uid) +
                           ")");
  }
  if ((info.st_mode & 0077) == 0) return {};
  if (whenOpen == WhenOpen::Refuse && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Status::Failure("other users may write to " + dir);
  }
  if (chmod(dir.c_str(), info.st_mode & 0700) != 0) {
    return Status::Failure("cannot close " + dir + " to other users: " + strerror(errno), errno);
  }
  return {};
}

std::string HomeDirectory() {
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

std::string XdgDirectory(const char* variable, const char* underHome) {
  const char* value = getenv(variable);
  if (value != nullptr && value[0] == '/') return JoinPath(value, "kelvaro");
  const std::string home = HomeDirectory();
  if (home.empty()) return {};
  return JoinPath(JoinPath(home, underHome), "kelvaro");
}

}  // namespace kv::platform
