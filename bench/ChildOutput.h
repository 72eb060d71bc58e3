#pragma once
// A program run by a benchmark with its standard input held open (a helper
// that ends with its input ends when Stop closes it) and its standard output
// and error read as they come, on the benchmark's own thread: Pump hands
// each piece of output to a callback and keeps the error output. A program
// still running at the end is killed and reaped.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::bench {

class ChildOutput {
 public:
  using Output = std::function<void(std::string_view)>;

  ChildOutput() = default;
  ~ChildOutput() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Reap();
    }
  }
  ChildOutput(const ChildOutput&) = delete;
  ChildOutput& operator=(const ChildOutput&) = delete;

  // Starts argv (argv[0] a path). False when it could not be started.
  bool Start(const std::vector<std::string>& argv, Output output) {
    output_ = std::move(output);
    int in[2];
    int out[2];
    int err[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return false;
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      execv(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    input_ = in[1];
    fds_[0] = out[0];
    fds_[1] = err[0];
    return pid_ > 0;
  }

  // Reads what comes within waitMs. False once both outputs have ended.
  bool Pump(int waitMs) {
    pollfd polled[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    if (fds_[0] < 0 && fds_[1] < 0) return false;
    if (poll(polled, 2, waitMs) < 0) return errno == EINTR;
    for (int i = 0; i < 2; ++i) {
      if (polled[i].revents == 0) continue;
      const ssize_t n = read(fds_[i], buffer_, sizeof buffer_);
      if (n <= 0) {
        close(fds_[i]);
        fds_[i] = -1;
      } else if (i == 0) {
        output_(std::string_view(buffer_, static_cast<size_t>(n)));
      } else {
        errors_.append(buffer_, static_cast<size_t>(n));
      }
    }
    return fds_[0] >= 0 || fds_[1] >= 0;
  }

  // Pumps until done() holds, the outputs end or waitMs pass; done()'s answer.
  bool PumpUntil(const std::function<bool()>& done, int waitMs) {
    for (int waited = 0; !done() && waited < waitMs; waited += 50) {
      if (!Pump(50)) break;
    }
    return done();
  }

  // Ends the program, by closing its input or with signal, reads what it
  // still writes and reaps it; its exit status (-1 when killed).
  int Stop(int signal = 0) {
    if (pid_ <= 0) return exit_;
    if (input_ >= 0) close(input_);
    input_ = -1;
    if (signal != 0) kill(pid_, signal);
    for (int waited = 0; waited < 10000 && Pump(100); waited += 100) {
    }
    kill(pid_, SIGKILL);
    Reap();
    return exit_;
  }

  pid_t Pid() const { return pid_; }
  const std::string& Errors() const { return errors_; }

 private:
  void Reap() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    for (int* fd : {&input_, &fds_[0], &fds_[1]}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int fds_[2] = {-1, -1};  // standard output, standard error
  int exit_ = -1;
  Output output_;
  std::string errors_;
  char buffer_[65536];
};

}  // namespace kv::bench
