#pragma once
// How much the journal keeps, from the user's settings file (kelvaro.conf):
//
//   # comment
//   journal_max_days = 90
//   journal_max_megabytes = 200
//
// Unknown names are passed over (the file may hold other settings); a value
// that is not a positive whole number is an error, its line named.

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::core {

struct JournalSettings {
  int64_t maxDays = 90;            // rows last seen longer ago are pruned
  int64_t maxBytes = 200LL << 20;  // past this size the oldest rows go
};

// The settings of text, starting from the defaults; false and *error (with
// the line's number) when a journal value cannot be read, the rest still
// applied.
bool ParseJournalSettings(std::string_view text, JournalSettings* settings, std::string* error);

}  // namespace kv::core
