#pragma once
// Records the web addresses the behaviour opens instead of opening them.

#include <string>
#include <vector>

#include "platform/UrlOpener.h"

namespace kv::test {

class RecordingUrlOpener : public platform::UrlOpener {
 public:
  bool Open(const std::string& url, std::string* error) override {
    opened.push_back(url);
    if (!canOpen && error != nullptr) *error = "no opener";
    return canOpen;
  }
  bool canOpen = true;
  std::vector<std::string> opened;
};

}  // namespace kv::test
