#pragma once
// Another directory shown as /tmp where a test runs the program, with the
// build still in reach.
//
// A test that shows the program a /tmp of its own binds that directory over
// /tmp in a mount namespace of its test host (one made for the calling
// thread, see Netns::SetHosts). A build that lies under /tmp, as a checkout
// in /tmp has it, would vanish with the rest of /tmp, and with it the
// helpers the program starts. The build's directory is therefore bound back
// at its own path inside the new /tmp, on directories made for it there;
// they go again with the overlay, so the directory holds only what the test
// and the program put in it.
//
//   TmpOverlay tmp(shared.path());
//   ASSERT_TRUE(tmp.ok()) << tmp.error();

#include <string>
#include <vector>

namespace kv::test {

class TmpOverlay {
 public:
  // Binds dir over /tmp in the calling thread's mount namespace, keeping this
  // build's directory where it was.
  explicit TmpOverlay(const std::string& dir);
  // Takes both bindings away and removes the directories made for the
  // build's. Runs on the same thread, in the same namespace, as root.
  ~TmpOverlay();
  TmpOverlay(const TmpOverlay&) = delete;
  TmpOverlay& operator=(const TmpOverlay&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  // Makes the directories of build below tmp that are missing.
  bool MakeMountPoint(const std::string& tmp, const std::string& build);

  std::string tmp_;                // where dir is bound, once bound
  std::string build_;              // where the build is bound back, once bound
  std::vector<std::string> made_;  // directories made for it, outermost first
  std::string error_;
};

}  // namespace kv::test
