#pragma once
// Runs part of a test in a child process of its own: for what must not
// touch the test process (a mount namespace, a file size limit, a kill).
// The child returns its failure as text, empty when all went well; a text
// starting "skip: " is a reason to skip.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace kv::test {

inline std::string InChild(const std::function<std::string()>& body) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "no pipe for the child";
  const pid_t child = fork();
  if (child < 0) return "cannot start a child";
  if (child == 0) {
    close(pipeEnds[0]);
    const std::string failure = body();
    const bool told = write(pipeEnds[1], failure.data(), failure.size()) >= 0;
    _exit(told ? 0 : 2);
  }
  close(pipeEnds[1]);
  std::string failure;
  char buffer[512];
  ssize_t got;
  while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
    failure.append(buffer, static_cast<size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed: " + failure;
  return failure;
}

}  // namespace kv::test
