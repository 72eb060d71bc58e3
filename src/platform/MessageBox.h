#pragma once
// The modal message boxes the behaviour shows. The window toolkit provides
// the real one; tests record the messages.

#include <string>

namespace kv::platform {

enum class MessageIcon { None, Information, Critical };

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows text with an OK button and waits until the user closes it.
  virtual void Show(const std::string& text, const std::string& title, MessageIcon icon) = 0;
};

// Title of boxes that have none of their own.
inline constexpr const char* kApplicationTitle = "vantrel";
// Title of the action commands' boxes.
inline constexpr const char* kProductTitle = "Kelvaro";

}  // namespace kv::platform
