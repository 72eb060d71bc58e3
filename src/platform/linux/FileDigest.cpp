// 1 MiB reads: few enough system calls that the digest itself is all the
// time spent (as fast as sha256sum or faster), and one buffer a thread.

#include "platform/linux/FileDigest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Hex.h"

namespace kv::platform {

Status DigestOfDescriptor(int fd, DigestKind kind, std::string* hex, uint64_t* bytes) {
  constexpr size_t kBlock = 1 << 20;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  const EVP_MD* md = kind == DigestKind::Sha256 ? EVP_sha256() : EVP_md5();
  if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) {
    return Status::Failure("cannot start a digest (libcrypto)");
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::vector<unsigned char> block(kBlock);
  uint64_t offset = 0;
  while (true) {
    const ssize_t got = pread(fd, block.data(), block.size(), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Status::Failure(std::string("cannot read: ") + strerror(errno), errno);
    if (got == 0) break;
    if (EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(got)) != 1) {
      return Status::Failure("cannot compute a digest (libcrypto)");
    }
    offset += static_cast<uint64_t>(got);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &size) != 1) {
    return Status::Failure("cannot compute a digest (libcrypto)");
  }
  *hex = core::HexText(digest, size);
  if (bytes != nullptr) *bytes = offset;
  return {};
}

}  // namespace kv::platform
