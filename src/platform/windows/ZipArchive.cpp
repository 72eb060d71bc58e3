#include "platform/ZipArchive.h"

namespace kv::platform {

// The Windows build links no archive library: the bundle's folder is the
// evidence there.
Status ZipFolder(const std::string&, const std::vector<std::string>&, const std::string&) {
  return Status::Failure("this build of the program makes no zip archives");
}

}  // namespace kv::platform
