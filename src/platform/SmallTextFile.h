#pragma once
// Reading a small text file whole (a settings file of a few kilobytes).

#include <string>

namespace kv::platform {

// The file's bytes into *text. False with *why when it exists but cannot be
// read (or is no regular file of at most 16 MiB); false with *why empty when
// it does not exist.
bool ReadSmallTextFile(const std::string& path, std::string* text, std::string* why);

}  // namespace kv::platform
