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
Status UnchangedSinceListed(const ImageRequest& request, const core::ImageKey& key) {
  if (request.changed == 0 || key.changeTime == request.changed) return {};
  return Status::Failure("the image was changed after it was listed");
}

}  // namespace

ImageRoutes SystemImageRoutes(const std::string& helperPath, const std::string& packageRoot) {
  ImageRoutes routes;
  routes.readKey = [](const ImageRequest& request, core::ImageKey* key,
                      core::ImageFileState* state) {
    ProcessImageFile file;
    Status opened = OpenProcessImage(request.pid, request.image, &file);
    if (opened) {
      *key = file.Key();
      *state = file.State();
      return opened;
    }
    // Another user's program: its file may still be looked at by its path,
    // enough to find a digest the capture helper gave before. When the path
    // no longer names it, the helper tells more.
    if (AccessDenied(opened) && ReadImageKeyByPath(request.path, request.image, key)) {
      *state = core::ImageFileState::File;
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
  routes.origin = [installed, packageRoot](const ImageRequest& request,
                                           core::ImageFileState state) {
    if (!*installed) LoadInstalledFiles(packageRoot, installed.get());
    return ReadImageOrigin(request.path, state, request.image, **installed);
  };
  routes.originalName = [](const ImageRequest& request) { return OriginalFileName(request.path); };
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
  core::ImageKey key;
  core::ImageFileState state = core::ImageFileState::File;
  Status status = routes_.readKey(request, &key, &state);
  if (status) status = UnchangedSinceListed(request, key);
  if (status) {
    if (std::optional<std::string> cached = cache_.Find(key)) {
      findings.sha256 = std::move(*cached);
      findings.fromCache = true;
    } else {
      core::ImageDigest digest;
      status = routes_.hash(request, &digest);
      if (status) status = UnchangedSinceListed(request, digest.key);
      if (status) {
        cache_.Store(digest.key, digest.sha256);
        findings.sha256 = std::move(digest.sha256);
        state = digest.state;
      }
    }
  }
  // Another user's program: the capture helper may read what we may not.
  if (!status && AccessDenied(status) && routes_.hashThroughHelper) {
    core::ImageDigest digest;
    Status helped = routes_.hashThroughHelper(request, &digest);
    if (helped) helped = UnchangedSinceListed(request, digest.key);
    if (helped) {
      cache_.Store(digest.key, digest.sha256);
      findings.sha256 = std::move(digest.sha256);
      findings.throughHelper = true;
      state = digest.state;
    }
    status = std::move(helped);
  }
  findings.status = std::move(status);
  if (routes_.origin) findings.origin = routes_.origin(request, state);
  findings.mark = core::OriginMark(findings.origin);
  if (routes_.originalName) findings.originalName = routes_.originalName(request);
  return findings;
}

}  // namespace kv::platform
