#include "platform/KnownToolsFiles.h"

// windows.h first.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include "platform/windows/WindowsText.h"

namespace kv::platform {
namespace {

std::string KnownFolder(REFKNOWNFOLDERID folder) {
  PWSTR base = nullptr;
  std::string path;
  if (SUCCEEDED(SHGetKnownFolderPath(folder, 0, nullptr, &base))) path = Narrow(base);
  CoTaskMemFree(base);
  return path;
}

}  // namespace

std::vector<std::string> KnownToolsFilePaths() {
  std::vector<std::string> paths;
  for (const KNOWNFOLDERID* folder : {&FOLDERID_ProgramData, &FOLDERID_RoamingAppData}) {
    const std::string base = KnownFolder(*folder);
    if (!base.empty()) paths.push_back(base + "\\Kelvaro\\known-tools");
  }
  return paths;
}

}  // namespace kv::platform
