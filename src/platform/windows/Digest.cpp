#include "platform/Digest.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include "core/Hex.h"

namespace kv::platform {

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[32];
  // One call does it all on Windows 10 and later: no handle to keep.
  if (!BCRYPT_SUCCESS(BCryptHash(BCRYPT_SHA256_ALG_HANDLE, nullptr, 0,
                                 reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                                 static_cast<ULONG>(data.size()), digest, sizeof digest))) {
    return std::string();
  }
  return core::HexText(digest, sizeof digest);
}

}  // namespace kv::platform
