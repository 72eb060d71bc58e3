#pragma once
// Which listed programs' images are still to be read: each image once per
// process, however many of its connections a check lists and however often.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "core/ImageFacts.h"
#include "core/ListedConnection.h"

namespace kv::core {

// An image to read, as the rows name it.
struct ImageWanted {
  ImageOf of;
  std::string path;  // its executable's path, as the system gave it
};

// The program images of rows that are neither in known nor in *asked, each
// once and in the order of the rows, and those whose reading failed and is
// due again at nowMs (ImageFacts::readAgainAtMs); they are added to *asked.
// A row that carries its image's hash (which the pass took from known) is
// known without a look-up. Past limit images asked for, *asked starts
// afresh (an image is then asked for again, which its reader answers from a
// cache of its own).
std::vector<ImageWanted> ImagesToRead(const std::vector<ListedConnection>& rows,
                                      const ImageFactsMap& known, std::set<ImageOf>* asked,
                                      size_t limit, int64_t nowMs = 0);

}  // namespace kv::core
