#pragma once
// The kernel-events helper (vantrel-events) run by a test: started with its
// standard input held open, its events read as they come through the same
// reader the program uses, and stopped by closing that input.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/EventProtocol.h"

namespace kv::test {

// Where the build puts the helper.
std::string EventsHelper();

class EventsHelperRun {
 public:
  using Events = std::vector<core::KernelEvent>;

  EventsHelperRun() = default;
  ~EventsHelperRun();
  EventsHelperRun(const EventsHelperRun&) = delete;
  EventsHelperRun& operator=(const EventsHelperRun&) = delete;

  // Starts program (as the user uid, group gid and no other group when
  // given) and waits until it wrote its heading. False when it did not:
  // then it has ended and Exit() and Errors() say how.
  bool Start(const std::string& program, std::optional<uid_t> uid = std::nullopt, gid_t gid = 0);

  // Reads events until done(Received()) holds, the helper ends or
  // waitSeconds pass; done's answer at the end. A malformed line fails the
  // test.
  bool ReadUntil(const std::function<bool(const Events&)>& done, int waitSeconds = 10);

  // Closes the helper's standard input and waits for it to end; its status.
  int Stop();

  const Events& Received() const { return events_; }
  pid_t Pid() const { return pid_; }
  int Exit() const { return exit_; }
  const std::string& Errors() const { return errors_; }

 private:
  // Reads what is there within waitMs; false once both outputs have ended.
  bool Pump(int waitMs);
  void Reap();

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errorOutput_ = -1;
  int exit_ = -1;
  std::string errors_;
  core::KernelEventReader reader_;
  Events events_;
};

}  // namespace kv::test
