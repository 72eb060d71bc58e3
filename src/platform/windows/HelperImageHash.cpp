#include "platform/HelperImageHash.h"

namespace kv::platform {

// Every user may open every program file of a Windows system for reading:
// the program hashes images itself, and the helper has no such mode there.
Status HashImageThroughHelper(const std::string&, uint32_t, const core::FileIdentity&,
                              core::ImageDigest*) {
  return Status::Failure("the capture helper does not hash images on Windows");
}

}  // namespace kv::platform
