// Identities from /proc. The executable link names the file the process runs
// whatever it calls itself since (prctl(PR_SET_NAME), another argv[0], a
// short name cut at 15 characters); stat through the link gives that file's
// device and inode even after it was renamed, replaced or deleted.

#include "platform/ProcessIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/ProcFiles.h"

namespace kv::platform {

std::vector<core::ProcessRow> ReadProcessIdentities(const std::vector<uint32_t>& ids) {
  std::vector<core::ProcessRow> rows;
  const int procFd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (procFd < 0) return rows;
  for (const uint32_t id : ids) {
    const std::string pidDir = std::to_string(id);
    struct stat dir {};
    if (fstatat(procFd, pidDir.c_str(), &dir, 0) != 0) continue;
    ProcessNames names = ReadProcessNames(procFd, pidDir);
    if (!names.name) continue;  // ended
    core::ProcessRow row;
    row.ProcessId = id;
    row.Name = std::move(names.name);
    row.ExecutablePath = std::move(names.path);
    row.StartTime = ReadStartTime(procFd, pidDir);
    row.User = static_cast<uint32_t>(dir.st_uid);
    struct stat image {};
    if (fstatat(procFd, (pidDir + "/exe").c_str(), &image, 0) == 0) {
      row.Image = core::FileIdentity{static_cast<uint64_t>(image.st_dev),
                                     static_cast<uint64_t>(image.st_ino)};
      row.ImageChanged = ChangeTimeOf(image);
    }
    rows.push_back(std::move(row));
  }
  close(procFd);
  return rows;
}

}  // namespace kv::platform
