#pragma once
// Moments as the journal and the evidence write them: UTC, to the second.

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::core {

// Seconds since 1970-01-01 UTC as ISO 8601 with "Z": "2026-12-13T15:42:22Z".
// Always 20 characters for the years 1000 to 9999, so that such texts sort
// as the moments they name.
std::string UtcText(int64_t seconds);

// The same moment without separators, fit for a file name on every system
// (Windows refuses ':'): "20261213T154222Z".
std::string UtcCompactText(int64_t seconds);

// The seconds of a text UtcText wrote; false for anything else.
bool ParseUtcText(std::string_view text, int64_t* seconds);

}  // namespace kv::core
