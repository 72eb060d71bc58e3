#pragma once
// A regular file opened for reading by its path only once it is known to be
// the file wanted: looked at first without opening it (O_PATH), then
// reopened through that handle. A name swapped for a device's or a pipe's
// is never opened, with our rights or the capture helper's.

#include <sys/stat.h>

#include <functional>
#include <string>

namespace kv::platform {

inline constexpr int kAnotherFile = -2;

// A descriptor of the regular file at path for which wanted(its stat)
// holds, *info its stat; -1 with errno when it cannot be opened;
// kAnotherFile when path names another file, or no regular file.
int OpenCheckedFile(const std::string& path, const std::function<bool(const struct stat&)>& wanted,
                    struct stat* info);

}  // namespace kv::platform
