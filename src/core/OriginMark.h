#pragma once
// Where a running program came from, in one short mark after its path in the
// location list ("/tmp/x/helper (in a folder anyone can write)"). A mark
// says what is unusual about the image; it never changes the colour.

#include <string>

namespace kv::core {

// What the system tells of a running image's origin; each fact is false
// when it is not so, or could not be told.
struct ImageOrigin {
  // Its file was removed or replaced since it started (a program run from
  // memory, which the kernel calls deleted too, is inMemory alone).
  bool deleted = false;
  bool inMemory = false;  // it runs from memory without a file (memfd)
  // It was started through the program interpreter (the dynamic loader run
  // as the program, "ld.so PROGRAM"), which is what its process's image and
  // name show; these facts, hash and path are the program's own.
  bool throughLoader = false;
  // Its file's digest differs from the one its package recorded.
  bool changedSinceInstalled = false;
  // A folder on its path may be written by anyone (sticky ones too: anyone
  // may put a program of their own there).
  bool inWritableFolder = false;
  bool notFromPackage = false;  // no installed package holds its path (Linux)
  bool unsigned_ = false;       // no valid signature (Windows)
  bool operator==(const ImageOrigin&) const = default;
};

inline constexpr const char* kDeletedMark = "(deleted)";
inline constexpr const char* kInMemoryMark = "(in memory)";
inline constexpr const char* kThroughLoaderMark = "(run through the loader)";
inline constexpr const char* kChangedMark = "(changed since installed)";
inline constexpr const char* kWritableFolderMark = "(in a folder anyone can write)";
inline constexpr const char* kNotFromPackageMark = "(not from an installed package)";
inline constexpr const char* kUnsignedMark = "(no valid signature)";

// The one mark for the row, the most telling first: deleted, in memory, run
// through the loader (a program's way of hiding what it is, which its being
// in a folder anyone can write or in no package would only half tell),
// changed since installed, in a folder anyone can write, not from an
// installed package, no valid signature. Empty when nothing is unusual.
std::string OriginMark(const ImageOrigin& origin);

}  // namespace kv::core
