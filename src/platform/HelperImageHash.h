#pragma once
// The digest of another user's program, which the window program may not
// open: the capture helper, which holds the right to, hashes it on request
// (`vantrel-netstat --hash PID VOLUME INDEX`, core/ImageHashAnswer.h) and
// refuses when the process no longer runs that file. Where that file is the
// loader run as the program, the digest is of the program it runs
// (ImageDigest::loadedProgram names it).

#include <cstdint>
#include <string>

#include "core/FileIdentity.h"
#include "core/ImageHashAnswer.h"
#include "platform/Status.h"

namespace kv::platform {

// Runs helper (a path, as CaptureHelperPath gives it) and waits for its
// answer, read strictly. A failure carries the helper's reason (its standard
// error) or says what was wrong with its answer. Blocks for as long as the
// helper hashes: call it off the window's thread. On Windows, where the
// program may open every image itself, it always fails.
Status HashImageThroughHelper(const std::string& helper, uint32_t pid,
                              const core::FileIdentity& expected, core::ImageDigest* digest);

}  // namespace kv::platform
