#include "platform/EventsHelperRun.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

namespace kv::test {

std::string EventsHelper() { return std::string(KV_BINARY_DIR) + "/vantrel-events"; }

EventsHelperRun::~EventsHelperRun() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Reap();
  }
}

bool EventsHelperRun::Start(const std::string& program, std::optional<uid_t> uid, gid_t gid) {
  int in[2];
  int out[2];
  int err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    return false;
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (uid && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(*uid) != 0)) _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  input_ = in[1];
  output_ = out[0];
  errorOutput_ = err[0];
  if (pid_ < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!reader_.Started() && std::chrono::steady_clock::now() < deadline) {
    if (!Pump(100)) break;
  }
  if (!reader_.Started()) Stop();
  return reader_.Started();
}

bool EventsHelperRun::Pump(int waitMs) {
  pollfd fds[2] = {{output_, POLLIN, 0}, {errorOutput_, POLLIN, 0}};
  if (output_ < 0 && errorOutput_ < 0) return false;
  if (poll(fds, 2, waitMs) < 0) return errno == EINTR;
  char data[8192];
  if (fds[0].revents != 0) {
    const ssize_t n = read(output_, data, sizeof data);
    if (n <= 0) {
      close(output_);
      output_ = -1;
    } else {
      std::string error;
      EXPECT_TRUE(reader_.Feed(std::string_view(data, static_cast<size_t>(n)), &events_, &error))
          << error;
    }
  }
  if (fds[1].revents != 0) {
    const ssize_t n = read(errorOutput_, data, sizeof data);
    if (n <= 0) {
      close(errorOutput_);
      errorOutput_ = -1;
    } else {
      errors_.append(data, static_cast<size_t>(n));
    }
  }
  return output_ >= 0 || errorOutput_ >= 0;
}

bool EventsHelperRun::ReadUntil(const std::function<bool(const Events&)>& done, int waitSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
  while (!done(events_) && std::chrono::steady_clock::now() < deadline) {
    if (!Pump(100)) break;
  }
  return done(events_);
}

int EventsHelperRun::Stop() {
  if (input_ >= 0) close(input_);
  input_ = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Pump(100)) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the helper did not end when its input did";
      kill(pid_, SIGKILL);
      break;
    }
  }
  Reap();
  return exit_;
}

void EventsHelperRun::Reap() {
  if (pid_ <= 0) return;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  for (int* fd : {&input_, &output_, &errorOutput_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

}  // namespace kv::test
