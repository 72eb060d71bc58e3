#pragma once
// A real process for the tests that terminate one: a child of the test
// running a program (sleep by default) until it is killed. The constructor
// returns once the program runs, so /proc shows the program, not a copy of
// the test. The destructor kills and reaps it if it still exists.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace kv::test {

class ChildProcess {
 public:
  explicit ChildProcess(const std::string& program = "sleep") {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    processId_ = fork();
    if (processId_ == 0) {
      execlp(program.c_str(), program.c_str(), "300", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    // The write end closes on exec (or on exit when exec failed).
    char ignored;
    while (read(ready[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    close(ready[0]);
  }
  ~ChildProcess() {
    if (processId_ > 0 && !reaped_) {
      kill(processId_, SIGKILL);
      Reap();
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Id() const { return processId_; }

  // True while the child has not ended (a zombie has ended).
  bool Running() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(processId_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }
  // Waits until the child has ended, leaving it a zombie.
  void WaitUntilEnded() const {
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(processId_), &info, WEXITED | WNOWAIT);
  }
  // Waits for the child and removes it from the process table; the signal
  // that ended it, or 0 when it exited.
  int Reap() {
    int status = 0;
    waitpid(processId_, &status, 0);
    reaped_ = true;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

 private:
  pid_t processId_ = -1;
  bool reaped_ = false;
};

}  // namespace kv::test
