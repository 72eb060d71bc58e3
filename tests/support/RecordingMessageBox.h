#pragma once
// Records the message boxes the behaviour shows instead of showing them.

#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace kv::test {

struct ShownMessage {
  std::string text;
  std::string title;
  platform::MessageIcon icon;
};

class RecordingMessageBox : public platform::MessageBoxService {
 public:
  void Show(const std::string& text, const std::string& title,
            platform::MessageIcon icon) override {
    shown.push_back({text, title, icon});
  }
  std::vector<ShownMessage> shown;
};

}  // namespace kv::test
