// posix_spawn: the request comes from a worker thread of a threaded program,
// where a fork would copy every thread's locks.

#include "platform/HelperImageHash.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace kv::platform {
namespace {

// Everything fd reads until its end, at most limit bytes (the rest is read
// and dropped, so the writer never blocks).
std::string ReadAll(int fd, size_t limit) {
  std::string text;
  char buffer[4096];
  while (true) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (text.size() < limit)
      text.append(buffer, std::min(static_cast<size_t>(got), limit - text.size()));
  }
  return text;
}

}  // namespace

Status HashImageThroughHelper(const std::string& helper, uint32_t pid,
                              const core::FileIdentity& expected, core::ImageDigest* digest) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0)
    return Status::Failure(std::string("pipe: ") + strerror(errno), errno);
  if (pipe2(err, O_CLOEXEC) != 0) {
    const int error = errno;
    close(out[0]);
    close(out[1]);
    return Status::Failure(std::string("pipe: ") + strerror(error), error);
  }
  std::vector<std::string> args = {helper, "--hash", std::to_string(pid),
                                   std::to_string(expected.volume), std::to_string(expected.index)};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, helper.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    close(out[0]);
    close(err[0]);
    return Status::Failure("cannot start " + helper + ": " + strerror(spawned), spawned);
  }
  // The helper writes one short line to either output, far below what a
  // pipe holds: reading one to its end, then the other, cannot block it.
  const std::string answer = ReadAll(out[0], 4096);
  std::string reason = ReadAll(err[0], 4096);
  close(out[0]);
  close(err[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    return Status::Failure(reason.empty() ? "the capture helper could not hash the image" : reason);
  }
  std::string error;
  std::optional<core::ImageDigest> parsed = core::ParseImageHashAnswer(answer, &error);
  if (!parsed) return Status::Failure("the capture helper's answer is out of form: " + error);
  // A program the image's loader runs is another file by nature.
  if (parsed->loadedProgram.empty() && !(parsed->key.file == expected)) {
    return Status::Failure("the capture helper hashed another file than the one asked for");
  }
  *digest = std::move(*parsed);
  return {};
}

}  // namespace kv::platform
