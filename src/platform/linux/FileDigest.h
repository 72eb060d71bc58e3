#pragma once
// A digest of everything an open file descriptor reads from its first byte,
// streamed through libcrypto in large blocks.

#include <string>

#include "platform/Status.h"

namespace kv::platform {

enum class DigestKind { Sha256, Md5 };

// Lower-case hexadecimal digits into *hex; *bytes gets how many were read.
Status DigestOfDescriptor(int fd, DigestKind kind, std::string* hex, uint64_t* bytes);

}  // namespace kv::platform
