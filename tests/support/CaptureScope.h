#pragma once
// The tests' remote computers are network namespaces of this machine, and
// other tests run beside them in namespaces of their own. The capture helper
// lists every namespace of the machine; run by root, the tests ask it for
// its own namespace alone, so a test sees the connections of its own client
// host and nothing of the others. Tests of the namespaces themselves ask
// for every one again with EveryNamespace.

#include <cstdlib>

namespace kv::test {

inline constexpr const char* kCaptureScopeVariable = "KELVARO_CAPTURE_SCOPE";

inline void CaptureOwnNamespaceOnly() { setenv(kCaptureScopeVariable, "own-namespace", 1); }

// For the life of the object the helper lists every namespace again.
class EveryNamespace {
 public:
  EveryNamespace() { unsetenv(kCaptureScopeVariable); }
  ~EveryNamespace() { CaptureOwnNamespaceOnly(); }
  EveryNamespace(const EveryNamespace&) = delete;
  EveryNamespace& operator=(const EveryNamespace&) = delete;
};

}  // namespace kv::test
