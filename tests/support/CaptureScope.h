#pragma once
// The tests' remote computers are network namespaces of this machine, and
// other tests run beside them in namespaces of their own. The capture helper
// lists every namespace of the machine; run by root, the tests ask it for
// its own namespace alone, so a test sees the connections of its own client
// host and nothing of the others. Tests of the namespaces themselves ask
// for every one again with EveryNamespace.

#include <cstdlib>
#include <optional>
#include <string>

namespace kv::test {

inline constexpr const char* kCaptureScopeVariable = "KELVARO_CAPTURE_SCOPE";

inline void CaptureOwnNamespaceOnly() { setenv(kCaptureScopeVariable, "own-namespace", 1); }

// For the life of the object the helper lists every namespace again; the
// setting before it comes back afterwards.
class EveryNamespace {
 public:
  EveryNamespace() {
    if (const char* before = getenv(kCaptureScopeVariable)) before_ = before;
    unsetenv(kCaptureScopeVariable);
  }
  ~EveryNamespace() {
    if (before_) setenv(kCaptureScopeVariable, before_->c_str(), 1);
  }
  EveryNamespace(const EveryNamespace&) = delete;
  EveryNamespace& operator=(const EveryNamespace&) = delete;

 private:
  std::optional<std::string> before_;
};

}  // namespace kv::test
