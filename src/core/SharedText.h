#pragma once
// A text that many rows hold and none changes, such as the SHA-256 and the
// origin mark of a program holding thousands of connections: a copy shares
// the text instead of copying it, so listing a row copies no image facts.
// Safe to copy and read from several threads; never changed in place.

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace kv::core {

class SharedText {
 public:
  SharedText() = default;
  // A text becomes a shared text wherever one is wanted (rows and facts are
  // filled from plain texts).
  SharedText(std::string text)  // NOLINT(google-explicit-constructor)
      : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}  // NOLINT

  const std::string& str() const { return text_ ? *text_ : Empty(); }
  operator const std::string&() const { return str(); }  // NOLINT
  bool empty() const { return !text_; }
  size_t size() const { return str().size(); }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.text_ == b.text_ || a.str() == b.str();
  }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& text) {
    return out << text.str();
  }

 private:
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }
  std::shared_ptr<const std::string> text_;
};

}  // namespace kv::core
