#pragma once
// Each listed program's image looked at off the window's thread: its SHA-256
// (kept by file identity, so a program is read once however many processes
// run it and however often it is listed), where it came from (the mark after
// its path) and, on Windows, the original file name it was built under.
//
//   platform::ImageInspector inspector(platform::SystemImageRoutes(CaptureHelperPath()),
//                                      [](platform::ImageFindings findings) {
//                                        // on the worker thread: hand it to the window's
//                                      });
//   if (Status started = inspector.Start(); !started) ...tell the user
//   inspector.Inspect({pid, image, path});
//
// A program the window program may not open (another user's) is hashed by
// the capture helper, which may; where neither can, the findings carry the
// failure and the row says so.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/FileIdentity.h"
#include "core/ImageHashAnswer.h"
#include "core/ImageHashCache.h"
#include "core/OriginMark.h"
#include "platform/Status.h"

namespace kv::platform {

// One listed program, as the capture helper's report names its holder.
struct ImageRequest {
  uint32_t pid = 0;
  core::FileIdentity image;  // the file the process runs
  std::string path;          // its executable's path, the bytes the report gives
  uint64_t start = 0;        // when the process started, as the report gives it
  // When the file last changed, as the report gives it (core::ImageKey's
  // unit); 0 when unknown. A file changed since is not read for this row.
  int64_t changed = 0;
  bool operator==(const ImageRequest&) const = default;
};

struct ImageFindings {
  ImageRequest request;
  // How the digest went; a failure's text says why (the window shows
  // "(hash not readable)").
  Status status;
  std::string sha256;          // 64 lower-case hex digits; empty on failure
  bool fromCache = false;      // no file was read for it
  bool throughHelper = false;  // the capture helper read it
  // The program the process runs through the loader, when its image is the
  // program interpreter run as the program (OpenProcessImage): its path as
  // the system gave it. The digest, origin and mark are then the program's,
  // never the loader's; where the program cannot be read, the findings are
  // a failure. Empty when the image is the program.
  std::string loadedProgram;
  core::ImageOrigin origin;                 // the facts behind the mark
  std::string mark;                         // core::OriginMark(origin): "" or "(deleted)" ...
  std::optional<std::string> originalName;  // the executable's OriginalFilename (Windows)
};

// The services the inspector uses: the system's (SystemImageRoutes) or, in
// tests, fakes. Each is called on the worker thread only.
struct ImageRoutes {
  // What the process runs, looked at without reading it (opened and stat-ed
  // with our own rights): the key and state of its program's file, and the
  // program's path where the image is the loader running it.
  struct Look {
    core::ImageKey key;
    core::ImageFileState state = core::ImageFileState::File;
    std::string loadedProgram;  // may be set on a failure too
  };
  std::function<Status(const ImageRequest&, Look*)> readKey;
  // The digest of that file read with our own rights, and through the
  // capture helper.
  std::function<Status(const ImageRequest&, core::ImageDigest*)> hash;
  std::function<Status(const ImageRequest&, core::ImageDigest*)> hashThroughHelper;
  // The origin of the file at path, which is file, in state.
  std::function<core::ImageOrigin(const std::string& path, const core::FileIdentity& file,
                                  core::ImageFileState)>
      origin;
  // The original name of the program at path.
  std::function<std::optional<std::string>(const std::string& path)> originalName;
};

// The system's services: /proc and libcrypto (the files and CNG on Windows),
// the capture helper at helperPath, and the package database under
// packageRoot ("/" for this system's), read once on the first request that
// needs it, on the worker thread.
ImageRoutes SystemImageRoutes(const std::string& helperPath, const std::string& packageRoot = "/");

class ImageInspector {
 public:
  // Called on the worker thread with the findings of each request, in the
  // order they were made: hand them to the window's thread from there.
  using Done = std::function<void(ImageFindings)>;

  ImageInspector(ImageRoutes routes, Done done, size_t cacheCapacity = 4096);
  // Stops the worker: the request in hand is finished (its findings are
  // dropped), the waiting ones are dropped.
  ~ImageInspector();
  ImageInspector(const ImageInspector&) = delete;
  ImageInspector& operator=(const ImageInspector&) = delete;

  // Starts the worker thread (platform::StartThread): a failure when the
  // system refuses one. Requests made before are kept.
  Status Start();

  // Queues a request; one equal to a request still waiting is dropped.
  void Inspect(ImageRequest request);

 private:
  void Run();
  ImageFindings Examine(const ImageRequest& request);

  ImageRoutes routes_;
  Done done_;
  core::ImageHashCache cache_;  // the worker's alone
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<ImageRequest> waiting_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace kv::platform
