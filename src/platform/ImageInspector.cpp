#include "platform/ImageInspector.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/HelperImageHash.h"
#include "platform/ImageHash.h"
#include "platform/ImageOrigin.h"
#include "platform/InstalledFiles.h"
#include "platform/OriginalFileName.h"
#include "platform/Threads.h"

namespace kv::platform {
namespace {

// A file written to after the capture listed it may hold another program
// than the one that was listed: its digest would speak for the wrong row.
// The capture gives the change time of the process's image; a key of the
// program the loader runs (loadedProgram) is another file's, not compared.
Status UnchangedSinceListed(const ImageRequest& request, const core::ImageKey& key,
                            const std::string& loadedProgram) {
  if (request.changed == 0 || !loadedProgram.empty() || key.changeTime == request.changed) {
    return {};
  }
  return Status::Failure("the image was changed after it was listed");
}

}  // namespace

ImageRoutes SystemImageRoutes(const std::string& helperPath, const std::string& packageRoot) {
  ImageRoutes routes;
  routes.readKey = [](const ImageRequest& request, ImageRoutes::Look* look) {
    ProcessImageFile file;
    Status opened = OpenProcessImage(request.pid, request.image, &file);
    look->loadedProgram = file.LoadedProgram();
    look->state = file.State();
    if (opened) {
      look->key = file.Key();
      return opened;
    }
    // Another user's program: its file may still be looked at by its path,
    // enough to find a digest the capture helper gave before. When the path
    // no longer names it, or the file may be the loader running another
    // program, the helper tells more.
    if (AccessDenied(opened) && look->loadedProgram.empty() &&
        ReadImageKeyByPath(request.path, request.image, &look->key)) {
      look->state = core::ImageFileState::File;
      return Status();
    }
    return opened;
  };
  routes.hash = [](const ImageRequest& request, core::ImageDigest* digest) {
    return HashProcessImage(request.pid, request.image, digest);
  };
  routes.hashThroughHelper = [helperPath](const ImageRequest& request, core::ImageDigest* digest) {
    return HashImageThroughHelper(helperPath, request.pid, request.image, digest);
  };
  // Loaded on first use, on the worker thread, and kept.
  auto installed = std::make_shared<std::unique_ptr<InstalledFiles>>();
  routes.origin = [installed, packageRoot](const std::string& path, const core::FileIdentity& file,
                                           core::ImageFileState state) {
    if (!*installed) LoadInstalledFiles(packageRoot, installed.get());
    return ReadImageOrigin(path, state, file, **installed);
  };
  routes.originalName = [](const std::string& path) { return OriginalFileName(path); };
  return routes;
}

ImageInspector::ImageInspector(ImageRoutes routes, Done done, size_t cacheCapacity)
    : routes_(std::move(routes)), done_(std::move(done)), cache_(cacheCapacity) {}

ImageInspector::~ImageInspector() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

Status ImageInspector::Start() {
  if (worker_.joinable()) return {};
  return StartThread(&worker_, [this] { Run(); });
}

void ImageInspector::Inspect(ImageRequest request) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(waiting_.begin(), waiting_.end(), request) != waiting_.end()) return;
    waiting_.push_back(std::move(request));
  }
  wake_.notify_one();
}

void ImageInspector::Run() {
  while (true) {
    ImageRequest request;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      request = std::move(waiting_.front());
      waiting_.pop_front();
    }
    ImageFindings findings = Examine(request);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
    }
    done_(std::move(findings));
  }
}

ImageFindings ImageInspector::Examine(const ImageRequest& request) {
  ImageFindings findings;
  findings.request = request;
  ImageRoutes::Look look;
  Status status = routes_.readKey(request, &look);
  core::ImageFileState state = look.state;
  core::FileIdentity file = look.key.file;
  std::string loadedProgram = std::move(look.loadedProgram);
  if (status) status = UnchangedSinceListed(request, look.key, loadedProgram);
  if (status) {
    if (std::optional<std::string> cached = cache_.Find(look.key)) {
      findings.sha256 = std::move(*cached);
      findings.fromCache = true;
    } else {
      core::ImageDigest digest;
      status = routes_.hash(request, &digest);
      if (status) status = UnchangedSinceListed(request, digest.key, digest.loadedProgram);
      if (status) {
        cache_.Store(digest.key, digest.sha256);
        findings.sha256 = std::move(digest.sha256);
        state = digest.state;
        file = digest.key.file;
        loadedProgram = std::move(digest.loadedProgram);
      }
    }
  }
  // Another user's program: the capture helper may read what we may not.
  if (!status && AccessDenied(status) && routes_.hashThroughHelper) {
    core::ImageDigest digest;
    Status helped = routes_.hashThroughHelper(request, &digest);
    if (helped) helped = UnchangedSinceListed(request, digest.key, digest.loadedProgram);
    if (helped) {
      cache_.Store(digest.key, digest.sha256);
      findings.sha256 = std::move(digest.sha256);
      findings.throughHelper = true;
      state = digest.state;
      file = digest.key.file;
      loadedProgram = std::move(digest.loadedProgram);
    }
    status = std::move(helped);
  }
  findings.status = std::move(status);
  findings.loadedProgram = std::move(loadedProgram);
  const bool loaded = !findings.loadedProgram.empty();
  if (loaded && !findings.status) {
    // What the path names now is not the program that runs (or may not be
    // ours to read): only what the process's mappings told of it counts.
    findings.origin.deleted = state == core::ImageFileState::Deleted;
    findings.origin.inMemory = state == core::ImageFileState::Memory;
  } else if (routes_.origin) {
    findings.origin = loaded ? routes_.origin(findings.loadedProgram, file, state)
                             : routes_.origin(request.path, request.image, state);
  }
  findings.origin.throughLoader = loaded && findings.status;
  findings.mark = core::OriginMark(findings.origin);
  if (routes_.originalName) {
    findings.originalName = routes_.originalName(loaded ? findings.loadedProgram : request.path);
  }
  return findings;
}

}  // namespace kv::platform
