#pragma once
// The SHA-256 of a running program's image, read through the process's own
// link to its executable (/proc/PID/exe on Linux; the image path the process
// gives, opened and checked, on Windows): a file deleted or replaced since
// the process started still gives the image that runs. Streamed through the
// system's digest (libcrypto; CNG on Windows) in large blocks, never read
// into memory whole.

#include <cstdint>
#include <string>

#include "core/FileIdentity.h"
#include "core/ImageHashAnswer.h"
#include "core/ImageHashCache.h"
#include "platform/Status.h"

namespace kv::platform {

// The image file of one process, open for reading (a descriptor on Linux, a
// handle on Windows); closed when the object goes.
class ProcessImageFile {
 public:
  ProcessImageFile() = default;
  ~ProcessImageFile();
  ProcessImageFile(ProcessImageFile&& other) noexcept;
  ProcessImageFile& operator=(ProcessImageFile&& other) noexcept;
  ProcessImageFile(const ProcessImageFile&) = delete;
  ProcessImageFile& operator=(const ProcessImageFile&) = delete;

  bool IsOpen() const { return handle_ != kClosed; }
  const core::ImageKey& Key() const { return key_; }
  // Whether its path still names it, as the process's own link tells
  // (always File on Windows, where a running image cannot be deleted).
  core::ImageFileState State() const { return state_; }
  // The path of the program the process runs through the loader, when its
  // image is the program interpreter run as the program (Linux): the file
  // open is then that program. Empty when the image is the program (always
  // on Windows).
  const std::string& LoadedProgram() const { return loadedProgram_; }

 private:
  friend Status OpenProcessImage(uint32_t, const core::FileIdentity&, ProcessImageFile*);
  friend Status Sha256OfImage(ProcessImageFile*, std::string*);
  friend Status Md5OfImage(ProcessImageFile*, std::string*);
  static constexpr intptr_t kClosed = -1;
  void Close();
  intptr_t handle_ = kClosed;
  core::ImageKey key_;
  core::ImageFileState state_ = core::ImageFileState::File;
  std::string loadedProgram_;
};

// Opens the running image of process pid with this process's rights, and
// checks it is the regular file expected (the process may have ended and its
// identifier been reused). A failure says why: the process has ended, it is
// another file, or access was denied (AccessDenied tells that one).
// When the image is the program interpreter run as the program ("ld.so
// PROGRAM", core/LoaderRun.h), the file opened is the program it runs, never
// the loader: its key and state are the program's, LoadedProgram() its
// path. When that program cannot be read (another user's, deleted or
// replaced since it started) it is a failure too, after which
// LoadedProgram() and State() still tell of the program.
Status OpenProcessImage(uint32_t pid, const core::FileIdentity& expected, ProcessImageFile* file);

// The digest of the whole opened image, from its first byte, as lower-case
// hexadecimal digits. A failure when it cannot be read, or when it changed
// while it was read (its key is then no longer the one it was opened with).
Status Sha256OfImage(ProcessImageFile* file, std::string* hex);
// MD5 is what Debian's package database records of each file; it is used
// only to compare a file with that record, never to identify a program.
Status Md5OfImage(ProcessImageFile* file, std::string* hex);

// OpenProcessImage, then Sha256OfImage: the digest, the file's key, state
// and LoadedProgram().
Status HashProcessImage(uint32_t pid, const core::FileIdentity& expected,
                        core::ImageDigest* digest);

// The key of the file at path, which must be the file expected, read
// without reading the program (another user's program may be looked at, not
// read). Refused too where the file may be a program interpreter, or its
// headers cannot be read to tell: a process running it may run another
// program through it, whose digest is not the file's.
Status ReadImageKeyByPath(const std::string& path, const core::FileIdentity& expected,
                          core::ImageKey* key);

// The SHA-256 of a file by its path, streamed as above (for the benchmark
// and the tests, which compare it with sha256sum).
Status Sha256OfFile(const std::string& path, std::string* hex);

// True when status is a refusal of access for lack of rights: the capture
// helper, which has them, may then answer instead.
bool AccessDenied(const Status& status);

// Whether the user who ran this program may see process pid: a helper that
// holds the right to read every process must not tell about one that /proc
// hides from that user (hidepid). Always true on Windows.
bool UserMaySeeProcess(uint32_t pid);

}  // namespace kv::platform
