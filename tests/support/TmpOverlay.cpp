#include "support/TmpOverlay.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kv::test {
namespace {

namespace fs = std::filesystem;

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

TmpOverlay::TmpOverlay(const std::string& dir) {
  std::error_code error;
  const fs::path tmp = fs::canonical("/tmp", error);
  const fs::path build = error ? fs::path() : fs::canonical(KV_BINARY_DIR, error);
  if (error) {
    error_ = "cannot resolve /tmp or the build directory: " + error.message();
    return;
  }
  const fs::path below = build.lexically_relative(tmp);
  if (below.empty() || below == ".") {
    error_ = "the build directory is " + tmp.string() + " itself, which the test hides";
    return;
  }
  const bool buildInTmp = *below.begin() != "..";
  // Opened before /tmp is covered: afterwards its path leads into dir.
  const int kept = buildInTmp ? open(build.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
  if (buildInTmp && kept < 0) {
    error_ = Errno("open " + build.string());
    return;
  }
  if (mount(dir.c_str(), tmp.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    error_ = Errno("bind " + dir + " over " + tmp.string());
  } else {
    tmp_ = tmp.string();
    if (buildInTmp && MakeMountPoint(tmp_, build.string())) {
      const std::string source = "/proc/thread-self/fd/" + std::to_string(kept);
      if (mount(source.c_str(), build.c_str(), nullptr, MS_BIND, nullptr) == 0) {
        build_ = build.string();
      } else {
        error_ = Errno("bind the build directory back at " + build.string());
      }
    }
  }
  if (kept >= 0) close(kept);
}

TmpOverlay::~TmpOverlay() {
  // Detached, so that no file still open there keeps the mounts; removed one
  // by one, never recursively: a directory that is not empty is left alone.
  if (!build_.empty()) umount2(build_.c_str(), MNT_DETACH);
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) rmdir(it->c_str());
  if (!tmp_.empty()) umount2(tmp_.c_str(), MNT_DETACH);
}

bool TmpOverlay::MakeMountPoint(const std::string& tmp, const std::string& build) {
  fs::path path = tmp;
  for (const fs::path& part : fs::path(build).lexically_relative(tmp)) {
    path /= part;
    if (mkdir(path.c_str(), 0755) == 0) {
      made_.push_back(path.string());
      // Searchable by every user whatever the umask: the test's users reach
      // the build through them.
      if (chmod(path.c_str(), 0755) != 0) return error_ = Errno("chmod " + path.string()), false;
    } else if (errno != EEXIST) {
      return error_ = Errno("mkdir " + path.string()), false;
    }
  }
  return true;
}

}  // namespace kv::test
