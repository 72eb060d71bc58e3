#pragma once
// Where a running program came from: the facts behind the mark after its
// path in the location list (core/OriginMark.h).

#include <string>

#include "core/FileIdentity.h"
#include "core/ImageHashAnswer.h"
#include "core/OriginMark.h"
#include "platform/InstalledFiles.h"

namespace kv::platform {

// The origin of the image that runs from path (the executable's path as
// listed), which is the file image, in the given state (as the image's
// digest came with it: the process's own link tells, read with our rights or
// the capture helper's). A folder on the path "anyone can write" is one that
// any user may write to: on Linux mode o+w, sticky or not (the sticky bit of
// /tmp only stops users removing each other's files; anyone may still put a
// program there); on Windows, not checked. installed says whether a package
// (or a signature) vouches for the file. Reads the file: call it off the
// window's thread.
core::ImageOrigin ReadImageOrigin(const std::string& path, core::ImageFileState state,
                                  const core::FileIdentity& image, const InstalledFiles& installed);

// Whether a folder on path, from the root down to the file's own, may be
// written by any user (Linux: mode o+w, sticky or not; Windows: not checked,
// false).
bool InWritableFolder(const std::string& path);

}  // namespace kv::platform
