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

// Makes the directories of path below top that are missing, each searchable
// by every user: the test's users reach the build through them.
std::string MakeMountPoint(const fs::path& top, const fs::path& below) {
  fs::path path = top;
  for (const fs::path& part : below) {
    path /= part;
    if (mkdir(path.c_str(), 0755) == 0) {
      if (chmod(path.c_str(), 0755) != 0) return Errno("chmod " + path.string());
    } else if (errno != EEXIST) {
      return Errno("mkdir " + path.string());
    }
  }
  return {};
}

}  // namespace

std::string BindOverTmp(const std::string& dir) {
  std::error_code error;
  const fs::path tmp = fs::canonical("/tmp", error);
  const fs::path build = error ? fs::path() : fs::canonical(KV_BINARY_DIR, error);
  if (error) return "cannot resolve /tmp or the build directory: " + error.message();
  const fs::path below = build.lexically_relative(tmp);
  if (below.empty() || below == ".") {
    return "the build directory is " + tmp.string() + " itself, which the test hides";
  }
  const bool buildInTmp = *below.begin() != "..";
  // Opened before /tmp is covered: afterwards its path leads into dir.
  const int kept = buildInTmp ? open(build.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
  if (buildInTmp && kept < 0) return Errno("open " + build.string());
  std::string failed;
  if (mount(dir.c_str(), tmp.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    failed = Errno("bind " + dir + " over " + tmp.string());
  } else if (buildInTmp) {
    failed = MakeMountPoint(tmp, below);
    const std::string source = "/proc/thread-self/fd/" + std::to_string(kept);
    if (failed.empty() && mount(source.c_str(), build.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      failed = Errno("bind the build directory back at " + build.string());
    }
  }
  if (kept >= 0) close(kept);
  return failed;
}

}  // namespace kv::test
