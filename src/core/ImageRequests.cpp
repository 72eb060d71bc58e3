#include "core/ImageRequests.h"

#include "core/ProcessId.h"

namespace kv::core {

std::vector<ImageWanted> ImagesToRead(const std::vector<ListedConnection>& rows,
                                      const ImageFactsMap& known, std::set<ImageOf>* asked,
                                      size_t limit, int64_t nowMs) {
  std::vector<ImageWanted> wanted;
  // A process that holds many connections has them listed one after the
  // other: its image is looked up once for all of them.
  const ListedConnection* previous = nullptr;
  for (const ListedConnection& row : rows) {
    if (row.owner != Owner::Program || !row.Image || row.ImagePath.empty()) continue;
    if (!row.Sha256.empty()) continue;
    if (previous != nullptr && previous->ProcessId == row.ProcessId &&
        previous->StartTime == row.StartTime && previous->Image == row.Image &&
        previous->ImageChanged == row.ImageChanged) {
      continue;
    }
    previous = &row;
    const ImageOf key{ParseProcessId(row.ProcessId).value_or(0), *row.Image,
                      row.StartTime.value_or(0), row.ImageChanged};
    const auto found = known.find(key);
    const bool due =
        found == known.end() || (found->second.sha256.empty() && found->second.readAgainAtMs > 0 &&
                                 found->second.readAgainAtMs <= nowMs);
    if (!due || asked->contains(key)) continue;
    if (asked->size() >= limit) asked->clear();
    asked->insert(key);
    wanted.push_back({key, row.ImagePath});
  }
  return wanted;
}

}  // namespace kv::core
