#include "platform/Digest.h"

#include <openssl/evp.h>

#include "core/Hex.h"

namespace kv::platform {

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // EVP_Digest fails only when libcrypto cannot allocate its context.
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    return std::string();
  }
  return core::HexText(digest, size);
}

}  // namespace kv::platform
