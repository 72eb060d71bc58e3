#pragma once
// While it lives, this test process can start no thread and no process, as
// when its user has as many running as the system allows: the whole process
// runs as a test user (AsUser), whose limit of processes and threads
// (RLIMIT_NPROC, which counts threads too) is lowered to one, below what
// the process already runs. Root is not held to that limit, so the test
// needs a user of its own (TestUser).

#include <sys/resource.h>

#include <string>

#include "support/TestUser.h"

namespace kv::test {

// Why NoNewThreads cannot be used here, ready for GTEST_SKIP; empty when it
// can.
inline std::string WhyNoThreadLimit() {
  std::string why;
  if (TestUser::Available(&why)) return {};
  return why + " (root is not held to the limit of processes and threads)";
}

class NoNewThreads {
 public:
  explicit NoNewThreads(const TestUser& user) : as_(user) {
    // Only the soft limit: the user may raise it again to the hard one.
    ok_ = as_.ok() && getrlimit(RLIMIT_NPROC, &old_) == 0;
    rlimit one = old_;
    one.rlim_cur = 1;
    ok_ = ok_ && setrlimit(RLIMIT_NPROC, &one) == 0;
  }
  ~NoNewThreads() {
    if (ok_) setrlimit(RLIMIT_NPROC, &old_);
  }
  NoNewThreads(const NoNewThreads&) = delete;
  NoNewThreads& operator=(const NoNewThreads&) = delete;

  bool ok() const { return ok_; }

 private:
  AsUser as_;
  rlimit old_{};
  bool ok_ = false;
};

}  // namespace kv::test
