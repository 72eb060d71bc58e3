#pragma once
// The journal's bounds as the user set them in kelvaro.conf
// (platform::SettingsFilePath, read as core/JournalSettings.h says).

#include <string>

#include "core/JournalSettings.h"

namespace kv::journal {

// The settings of the user's file: the defaults where it is missing or
// says nothing of the journal. *problem (empty when none) says what in the
// file could not be used, for the message line.
core::JournalSettings ReadJournalSettings(std::string* problem);

}  // namespace kv::journal
