#include "core/OriginMark.h"

namespace kv::core {

std::string OriginMark(const ImageOrigin& origin) {
  if (origin.deleted) return kDeletedMark;
  if (origin.inMemory) return kInMemoryMark;
  if (origin.throughLoader) return kThroughLoaderMark;
  if (origin.changedSinceInstalled) return kChangedMark;
  if (origin.inWritableFolder) return kWritableFolderMark;
  if (origin.notFromPackage) return kNotFromPackageMark;
  if (origin.unsigned_) return kUnsignedMark;
  return {};
}

}  // namespace kv::core
