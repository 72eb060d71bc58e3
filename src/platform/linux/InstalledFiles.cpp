// Debian's package database, read as dpkg keeps it: root/var/lib/dpkg/info
// holds, for each installed package, the paths it installed (PACKAGE.list,
// one a line, directories too) and the MD5 of each regular file it installed
// (PACKAGE.md5sums, "<32 hex digits>  <path without its leading />"). Reading
// every list once takes a fraction of a second; asking `dpkg -S` for each
// path would take about as long for every program listed.
//
// Since the merge of /usr, /bin, /sbin and /lib are links to their folders
// under /usr, and the kernel names a running image by its real path
// (/usr/bin/bash) while packages still record most files under the old one
// (/bin/bash): where the root holds such a link, a path is looked up under
// both names. Diversions (dpkg-divert) are not followed: a diverted file
// reads as not from a package.

#include "platform/InstalledFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ImageHash.h"
#include "platform/linux/FileDigest.h"

namespace kv::platform {
namespace {

bool ReadWhole(int dirFd, const char* name, std::string* text) {
  const int fd = openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  text->clear();
  char buffer[65536];
  while (true) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text->append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return true;
}

template <typename Each>
void ForEachLine(std::string_view text, Each each) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    each(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

bool IsLowerHex(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

class DpkgDatabase : public InstalledFiles {
 public:
  Status Load(const std::string& root) {
    root_ = root;
    const std::string infoDir = root + "/var/lib/dpkg/info";
    const int dirFd = open(infoDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
      return Status::Failure("cannot read the package database " + infoDir + ": " + strerror(errno),
                             errno);
    }
    DIR* dir = fdopendir(dirFd);
    if (dir == nullptr) {
      close(dirFd);
      return Status::Failure("cannot read the package database " + infoDir, errno);
    }
    std::string text;
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.ends_with(".list")) {
        if (!ReadWhole(dirfd(dir), entry->d_name, &text)) continue;
        ForEachLine(text, [this](std::string_view path) {
          if (!path.empty() && path.front() == '/') files_.try_emplace(std::string(path));
        });
      } else if (name.ends_with(".md5sums")) {
        if (!ReadWhole(dirfd(dir), entry->d_name, &text)) continue;
        ForEachLine(text, [this](std::string_view line) { AddDigest(line); });
      }
    }
    closedir(dir);
    for (const char* folder : {"bin", "sbin", "lib", "lib32", "lib64", "libx32"}) {
      char target[64];
      const ssize_t length = readlink((root + "/" + folder).c_str(), target, sizeof target - 1);
      if (length <= 0) continue;
      const std::string_view link(target, static_cast<size_t>(length));
      if (link == "usr/" + std::string(folder) || link == "/usr/" + std::string(folder)) {
        mergedFolders_.push_back(folder);
      }
    }
    return {};
  }

  InstalledState Check(const std::string& path, const core::FileIdentity& image) const override {
    const Record* record = Find(path);
    if (record == nullptr) return InstalledState::NotInstalled;
    if (!record->hasDigest) return InstalledState::Installed;
    // The file at path, in the root the database describes, must be the
    // running image: else the record says nothing of what runs.
    const int fd = open((root_ + path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return InstalledState::Unknown;
    struct stat info {};
    std::string md5;
    const bool same = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      static_cast<uint64_t>(info.st_dev) == image.volume &&
                      static_cast<uint64_t>(info.st_ino) == image.index;
    const bool digested =
        same && static_cast<bool>(DigestOfDescriptor(fd, DigestKind::Md5, &md5, nullptr));
    close(fd);
    if (!digested) return InstalledState::Unknown;
    return std::string_view(record->md5.data(), record->md5.size()) == md5
               ? InstalledState::Installed
               : InstalledState::Changed;
  }

  size_t FileCount() const override { return files_.size(); }

 private:
  struct Record {
    bool hasDigest = false;
    std::array<char, 32> md5{};
  };

  void AddDigest(std::string_view line) {
    // "<md5>  <path>"; dpkg writes two spaces, older tools one.
    if (line.size() < 34 || line[32] != ' ' || !IsLowerHex(line.substr(0, 32))) return;
    std::string_view path = line.substr(33);
    if (!path.empty() && path.front() == ' ') path.remove_prefix(1);
    if (path.empty()) return;
    Record& record = files_["/" + std::string(path.front() == '/' ? path.substr(1) : path)];
    record.hasDigest = true;
    std::memcpy(record.md5.data(), line.data(), 32);
  }

  const Record* Find(const std::string& path) const {
    if (const auto found = files_.find(path); found != files_.end()) return &found->second;
    for (const std::string& folder : mergedFolders_) {
      const std::string underUsr = "/usr/" + folder + "/";
      const std::string old = "/" + folder + "/";
      std::string other;
      if (path.starts_with(underUsr)) {
        other = old + path.substr(underUsr.size());
      } else if (path.starts_with(old)) {
        other = underUsr + path.substr(old.size());
      } else {
        continue;
      }
      if (const auto found = files_.find(other); found != files_.end()) return &found->second;
    }
    return nullptr;
  }

  std::string root_;
  std::unordered_map<std::string, Record> files_;
  std::vector<std::string> mergedFolders_;
};

// When the database cannot be read, nothing can be told of any file.
class NoRecord : public InstalledFiles {
 public:
  InstalledState Check(const std::string&, const core::FileIdentity&) const override {
    return InstalledState::Unknown;
  }
  size_t FileCount() const override { return 0; }
};

}  // namespace

Status LoadInstalledFiles(const std::string& root, std::unique_ptr<InstalledFiles>* files) {
  auto database = std::make_unique<DpkgDatabase>();
  const std::string base = root == "/" ? std::string() : root;
  if (Status loaded = database->Load(base); !loaded) {
    *files = std::make_unique<NoRecord>();
    return loaded;
  }
  *files = std::move(database);
  return {};
}

}  // namespace kv::platform
