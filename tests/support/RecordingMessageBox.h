#pragma once
// Records the message boxes the behaviour shows instead of showing them,
// with the window each belongs to.

#include <memory>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace kv::test {

struct ShownMessage {
  std::string text;
  std::string title;
  platform::MessageIcon icon;
  // The window given to ForWindow for the service that showed it; nullptr
  // for the recorder itself.
  const void* owner = nullptr;
  // The text up to what a message adds after its designed words, parted
  // from them by a blank line ("Saved! ..." and then the evidence folder).
  std::string Designed() const { return text.substr(0, text.find("\n\n")); }
};

class RecordingMessageBox : public platform::MessageBoxService {
 public:
  void Show(const std::string& text, const std::string& title,
            platform::MessageIcon icon) override {
    shown.push_back({text, title, icon, nullptr});
  }
  std::unique_ptr<platform::MessageBoxService> ForWindow(void* window) override {
    return std::make_unique<Owned>(shown, window);
  }
  std::vector<ShownMessage> shown;

 private:
  // Records into the same list, naming its window.
  class Owned : public platform::MessageBoxService {
   public:
    Owned(std::vector<ShownMessage>& shown, const void* window) : shown_(shown), window_(window) {}
    void Show(const std::string& text, const std::string& title,
              platform::MessageIcon icon) override {
      shown_.push_back({text, title, icon, window_});
    }
    std::unique_ptr<platform::MessageBoxService> ForWindow(void* window) override {
      return std::make_unique<Owned>(shown_, window);
    }

   private:
    std::vector<ShownMessage>& shown_;
    const void* window_;
  };
};

}  // namespace kv::test
