#include "EventRecords.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/ProcessIdentity.h"

namespace kv::events {
namespace {

using Kind = core::KernelEvent::Kind;

Kind KindOf(__u32 kind) {
  switch (kind) {
    case KV_EVENT_ESTABLISHED:
      return Kind::Established;
    case KV_EVENT_REFUSED:
      return Kind::Refused;
    case KV_EVENT_ENDED:
      return Kind::Ended;
    case KV_EVENT_ACCEPTED:
      return Kind::Accepted;
    default:
      return Kind::Connect;
  }
}

core::EventEndpoint Endpoint(const __u8 (&address)[16], __u16 port, bool ipv6) {
  core::EventEndpoint endpoint;
  endpoint.ipv6 = ipv6;
  std::copy_n(address, ipv6 ? 16 : 4, endpoint.bytes.begin());
  endpoint.port = port;
  return endpoint;
}

std::string CText(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// The kernel keeps a device as major << 20 | minor; stat gives it as the C
// library's makedev does.
uint64_t UserDevice(uint64_t kernelDevice) {
  return makedev(static_cast<unsigned>(kernelDevice >> 20),
                 static_cast<unsigned>(kernelDevice & 0xfffff));
}

// Whether the file stat gives is the one the kernel ran. The inode is the
// same; the device may not be: btrfs gives each subvolume a device of its
// own and overlayfs gives the layer's, while the kernel's image names the
// file system's. The start time already names the process, so a same inode
// on another device could only be a later exec of another file with that
// very number.
bool SameImage(const core::FileIdentity& seen, const core::FileIdentity& ran) {
  return seen.index == ran.index;
}

// Whether the process's executable link may be looked at and is the file
// the kernel ran. Where it is not (a process of another user, or of root
// once this helper has given up its rights), the rest of the process's
// identity is not read: a dozen system calls for nothing, and again at every
// connect of that process, since only verified paths are kept.
bool ImageInView(const kv_event& record) {
  struct stat image {};
  const std::string link = "/proc/" + std::to_string(record.pid) + "/exe";
  return stat(link.c_str(), &image) == 0 && image.st_ino == record.image_ino;
}

// The path of the image a process ran when it connected, read from the
// process itself; none when it ended, may not be looked at or runs another
// image now.
std::optional<std::string> VerifiedPath(const kv_event& record, const core::FileIdentity& image) {
  if (!ImageInView(record)) return std::nullopt;
  const auto rows = platform::ReadProcessIdentities({record.pid});
  if (!rows.empty() && rows[0].StartTime == record.start_ticks && rows[0].Image &&
      SameImage(*rows[0].Image, image)) {
    return rows[0].ExecutablePath;
  }
  return std::nullopt;
}

// A program that connects again and again (a flood, a beacon) is looked up
// once: the same process running the same image has the same path. A path
// that could not be verified is looked up again next time.
struct ImageKey {
  uint32_t pid;
  uint64_t start;
  core::FileIdentity image;
  bool operator==(const ImageKey&) const = default;
};
struct ImageKeyHash {
  size_t operator()(const ImageKey& k) const {
    return std::hash<uint64_t>()((uint64_t{k.pid} << 32) ^ k.start ^ k.image.index);
  }
};
constexpr size_t kImagesKept = 4096;
std::unordered_map<ImageKey, std::string, ImageKeyHash> verifiedImages;

void ReadImage(const kv_event& record, core::KernelEvent* event) {
  event->image = {UserDevice(record.image_dev), record.image_ino};
  const ImageKey key{record.pid, record.start_ticks, event->image};
  if (const auto known = verifiedImages.find(key); known != verifiedImages.end()) {
    event->imageVerified = true;
    event->imagePath = known->second;
    return;
  }
  if (auto path = VerifiedPath(record, event->image)) {
    if (verifiedImages.size() >= kImagesKept) verifiedImages.clear();
    verifiedImages.emplace(key, *path);
    event->imageVerified = true;
    event->imagePath = std::move(path);
  } else if (record.named != 0) {
    event->imagePath = CText(record.file_name, sizeof record.file_name);
  }
}

}  // namespace

core::KernelEvent EventOfRecord(const kv_event& record, const platform::ProcView& view) {
  core::KernelEvent event;
  event.kind = KindOf(record.kind);
  event.cookie = record.cookie;
  event.bootNs = record.boot_ns;
  const bool ipv6 = record.family == AF_INET6;
  event.local = Endpoint(record.local_addr, record.local_port, ipv6);
  if (event.kind == Kind::Connect || event.kind == Kind::Accepted) {
    event.netns = record.netns;
    event.remote = Endpoint(record.remote_addr, record.remote_port, ipv6);
  }
  if (event.kind == Kind::Connect && !view.Sees(record.uid)) {
    event.uid = record.uid;
  } else if (event.kind == Kind::Connect) {
    event.pid = record.pid;
    event.start = record.start_ticks;
    event.uid = record.uid;
    event.command = CText(record.comm, sizeof record.comm);
    ReadImage(record, &event);
  }
  return event;
}

}  // namespace kv::events
