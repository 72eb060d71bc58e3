/*
 * Reads the whole settings file and parses it into journal settings. The defaults stay when the
 * path is empty or the file cannot be opened, and a parse error is prefixed with the path.
 */
#include "journal/SettingsFile.h"

#include <fstream>
#include <iterator>

#include "platform/UserDirectories.h"

namespace kv::journal {

core::JournalSettings ReadJournalSettings(std::string* problem) {
  problem->clear();
  core::JournalSettings settings;
  const std::string path = platform::SettingsFilePath();
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in) return settings;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string error;
  if (!core::ParseJournalSettings(text, &settings, &error)) *problem = path + ": " + error;
  return settings;
}

}  // namespace kv::journal
