#pragma once
// Files of a test shown in /etc where a test runs the program, the machine's
// /etc left as it is.
//
// The program reads some files at fixed places under /etc (the
// administrator's list of known tools). A test shows it files of its own
// there without writing to the machine's /etc: a read-only overlay of dir
// over /etc in the calling thread's mount namespace (one made for it, see
// Netns::SetHosts), so /etc shows dir's files where both hold one and the
// machine's everywhere else. What was mounted below /etc in that namespace
// (the test host's hosts file) is bound back in the overlay.
//
//   EtcOverlay etc(files.path());  // files.path()/kelvaro/known-tools is
//   ASSERT_TRUE(etc.ok()) << etc.error();  // now /etc/kelvaro/known-tools

#include <string>
#include <vector>

namespace kv::test {

class EtcOverlay {
 public:
  // dir may hold no ':', ',' or '\' (the overlay's options cannot carry them).
  explicit EtcOverlay(const std::string& dir);
  // Takes the bindings and the overlay away. Runs on the same thread, in the
  // same namespace, as root.
  ~EtcOverlay();
  EtcOverlay(const EtcOverlay&) = delete;
  EtcOverlay& operator=(const EtcOverlay&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool mounted_ = false;
  std::vector<std::string> boundBack_;  // mount points below /etc bound again
  std::string error_;
};

}  // namespace kv::test
