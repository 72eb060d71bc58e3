#include "platform/KnownToolsFiles.h"

#include "core/Text.h"
#include "platform/SmallTextFile.h"

namespace kv::platform {

core::KnownToolsText LoadKnownToolsFiles(const std::vector<std::string>& paths) {
  core::KnownToolsText all;
  for (const std::string& path : paths) {
    std::string text;
    std::string why;
    if (!ReadSmallTextFile(path, &text, &why)) {
      if (!why.empty()) {
        all.errors.push_back(core::EscapeForDisplay(path) + ": cannot be read: " + why);
      }
      continue;
    }
    core::KnownToolsText file = core::ParseKnownTools(text, path);
    all.tools.insert(all.tools.end(), file.tools.begin(), file.tools.end());
    all.errors.insert(all.errors.end(), file.errors.begin(), file.errors.end());
  }
  return all;
}

}  // namespace kv::platform
