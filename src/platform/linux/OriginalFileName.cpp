#include "platform/OriginalFileName.h"

namespace kv::platform {

// ELF files record no original name.
std::optional<std::string> OriginalFileName(const std::string&) { return std::nullopt; }

}  // namespace kv::platform
