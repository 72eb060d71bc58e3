#pragma once
// Opening a web address in the user's default browser.

#include <memory>
#include <string>

namespace kv::platform {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Hands url to the desktop's opener and returns without waiting for it.
  // False and *error when the opener could not be started.
  virtual bool Open(const std::string& url, std::string* error) = 0;
};

std::unique_ptr<UrlOpener> MakeUrlOpener();

}  // namespace kv::platform
