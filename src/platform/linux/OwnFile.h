#pragma once
// What makes an open file one of the user's own.

#include <sys/stat.h>

#include <string>

namespace kv::platform {

// Empty when the file open in fd is a regular file belonging to this user;
// else what it is instead ("it is not a regular file", "it belongs to
// another user (uid 1001)" ...). *info gets its status.
std::string OwnFileProblem(int fd, struct stat* info);

}  // namespace kv::platform
