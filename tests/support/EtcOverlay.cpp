#include "support/EtcOverlay.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kv::test {
namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// A mount point as mountinfo writes it, its octal escapes ("\040") undone.
std::string Unescaped(const std::string& field) {
  std::string path;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      path += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      path += field[i];
    }
  }
  return path;
}

// The mount points strictly below /etc in the calling thread's mount
// namespace, in the order they were mounted, each once.
std::vector<std::string> MountsBelowEtc() {
  std::vector<std::string> points;
  std::ifstream in("/proc/thread-self/mountinfo");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    point = Unescaped(point);
    if (point.rfind("/etc/", 0) != 0) continue;
    if (std::find(points.begin(), points.end(), point) == points.end()) points.push_back(point);
  }
  return points;
}

}  // namespace

EtcOverlay::EtcOverlay(const std::string& dir) {
  if (dir.find_first_of(":,\\") != std::string::npos) {
    error_ = "the overlay's options cannot name " + dir;
    return;
  }
  // Opened before /etc is covered: afterwards their paths lead into the
  // overlay, which shows the files beneath them.
  std::vector<std::string> points = MountsBelowEtc();
  std::vector<int> kept;
  for (const std::string& point : points) {
    const int fd = open(point.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
      error_ = Errno("open " + point);
      break;
    }
    kept.push_back(fd);
  }
  const std::string options = "lowerdir=" + dir + ":/etc";
  if (error_.empty() && mount("overlay", "/etc", "overlay", MS_RDONLY, options.c_str()) != 0) {
    error_ = Errno("overlay " + dir + " over /etc");
  } else if (error_.empty()) {
    mounted_ = true;
    for (size_t i = 0; i < kept.size(); ++i) {
      const std::string source = "/proc/thread-self/fd/" + std::to_string(kept[i]);
      if (mount(source.c_str(), points[i].c_str(), nullptr, MS_BIND, nullptr) != 0) {
        error_ = Errno("bind " + points[i] + " back over the overlay");
        break;
      }
      boundBack_.push_back(points[i]);
    }
  }
  for (const int fd : kept) close(fd);
}

EtcOverlay::~EtcOverlay() {
  // Detached, so that no file still open there keeps the mounts.
  for (auto it = boundBack_.rbegin(); it != boundBack_.rend(); ++it) {
    umount2(it->c_str(), MNT_DETACH);
  }
  if (mounted_) umount2("/etc", MNT_DETACH);
}

}  // namespace kv::test
