#pragma once
// The capture helper's answer to `vantrel-netstat --hash PID VOLUME INDEX`:
// the SHA-256 of the running image of process PID, which must be the file
// VOLUME INDEX (device and inode on Linux). The helper may open every
// process's image; the program, which may not, asks it and reads the answer
// strictly. One line on standard output:
//
//   kelvaro-image-sha256 1 <volume> <index> <size> <change time> <sha256> <state>
//
// decimal numbers (the change time may be negative), the digest as 64
// lower-case hexadecimal digits, the state "file", "deleted" or "memory"
// (what only a reader with the helper's rights can tell), fields parted by
// one space, ended by "\n". When the image is the program interpreter run
// as the program ("ld.so PROGRAM"), the helper hashes the program instead:
// the numbers, digest and state are the program's, and its path follows as
// a seventh field (core/FieldText.h).
// A refusal or failure prints nothing there: a reason on standard error and
// exit status 1.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/FileIdentity.h"
#include "core/ImageHashCache.h"

namespace kv::core {

// What the program asks: the image of process pid, which must be file.
struct ImageHashRequest {
  uint32_t pid = 0;
  FileIdentity file;
  bool operator==(const ImageHashRequest&) const = default;
};

// The helper's arguments after "--hash": PID VOLUME INDEX, decimal digits
// alone; nullopt for anything else.
std::optional<ImageHashRequest> ParseImageHashRequest(std::string_view pid, std::string_view volume,
                                                      std::string_view index);

// Where the running image lives.
enum class ImageFileState {
  File,     // a file that its path still names
  Deleted,  // its file was removed, or replaced by another, since it started
  Memory,   // a file that never had a name: run from memory (memfd)
};

struct ImageDigest {
  ImageKey key;        // the file that was hashed
  std::string sha256;  // 64 lower-case hexadecimal digits
  ImageFileState state = ImageFileState::File;
  // The path of the program the loader runs, when the file hashed is that
  // program and not the process's image; empty otherwise.
  std::string loadedProgram = {};
  bool operator==(const ImageDigest&) const = default;
};

std::string FormatImageHashAnswer(const ImageDigest& digest);

// The digest of a whole standard output; nullopt and *error for anything
// else (another heading or version, a field out of form, a missing or extra
// line end, anything after it).
std::optional<ImageDigest> ParseImageHashAnswer(std::string_view output, std::string* error);

}  // namespace kv::core
