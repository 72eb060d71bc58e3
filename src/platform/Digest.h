#pragma once
// Digests of data, by the system's own well-kept implementation (OpenSSL's
// libcrypto on Linux, CNG on Windows): never a digest of our own making.

#include <string>
#include <string_view>

namespace kv::platform {

// The SHA-256 of data as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view data);

}  // namespace kv::platform
