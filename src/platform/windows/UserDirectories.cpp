#include "platform/UserDirectories.h"

#include "platform/Environment.h"
#include "platform/windows/PrivateFolder.h"
#include "platform/windows/WindowsText.h"

namespace kv::platform {

Status JournalDirectory(std::string* dir) {
  const std::wstring folder = LocalKelvaroFolder();
  *dir = Narrow(folder);
  if (folder.empty()) return Status::Failure("no folder of the user's to keep the journal in");
  return MakePrivateFolder(folder, WhenOpen::Refuse);
}

std::string SettingsFilePath() {
  const std::wstring folder = LocalKelvaroFolder();
  return folder.empty() ? std::string() : JoinPath(Narrow(folder), "kelvaro.conf");
}

}  // namespace kv::platform
