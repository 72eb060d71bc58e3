// Programs are started with a double fork: the intermediate child starts a
// new session, forks the program and exits at once, so we reap it right away
// and the program, adopted by init, never lingers as our zombie. A pipe
// closed on exec tells us whether exec succeeded: it reads back empty when
// the program is running, or the errno of the failed exec. Either way we
// return as soon as exec has happened, never waiting for the program itself.

#include "platform/ProgramLauncher.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Environment.h"

namespace kv::platform {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A name without a slash is looked up on PATH here, before forking: after a
// fork in a threaded program only async-signal-safe calls are allowed, and
// execvp is not one of them.
Status ResolveProgram(const std::string& program, std::string* resolved) {
  if (program.empty()) return Status::Failure("cannot start a program with an empty name");
  if (program.find('/') != std::string::npos) {
    *resolved = program;
    return {};
  }
  const char* path = getenv("PATH");
  const std::string dirs = path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    const std::string candidate = JoinPath(dir, program);
    if (IsExecutableFile(candidate)) {
      *resolved = candidate;
      return {};
    }
    start = end + 1;
  }
  return Status::Failure("cannot start " + program + ": not found on PATH", ENOENT);
}

// Only async-signal-safe calls from here on: the child of a fork.
[[noreturn]] void ReportAndExit(int pipeFd, int number, int status) {
  ssize_t ignored = write(pipeFd, &number, sizeof number);
  (void)ignored;
  _exit(status);
}

[[noreturn]] void RunDetachedChild(int pipeFd, const char* path, char* const argv[]) {
  setsid();
  const pid_t program = fork();
  if (program < 0) ReportAndExit(pipeFd, errno, 1);
  if (program > 0) _exit(0);
  // The program starts with no signal blocked and SIGPIPE at its default,
  // whatever this process had set for itself.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &defaults, nullptr);
  execv(path, argv);
  ReportAndExit(pipeFd, errno, 127);
}

class DetachedLauncher : public ProgramLauncher {
 public:
  Status StartDetached(const std::string& program, const std::vector<std::string>& args) override {
    std::string path;
    if (Status resolved = ResolveProgram(program, &path); !resolved) return resolved;

    std::vector<std::string> strings;
    strings.reserve(args.size() + 1);
    strings.push_back(program);
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return Fail(program, errno);
    const pid_t child = fork();
    if (child < 0) {
      const int forkErrno = errno;
      close(pipeFds[0]);
      close(pipeFds[1]);
      return Fail(program, forkErrno);
    }
    if (child == 0) {
      close(pipeFds[0]);
      RunDetachedChild(pipeFds[1], path.c_str(), argv.data());
    }
    close(pipeFds[1]);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }

    int childErrno = 0;
    ssize_t got;
    do {
      got = read(pipeFds[0], &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    close(pipeFds[0]);
    if (got == static_cast<ssize_t>(sizeof childErrno)) return Fail(path, childErrno);
    return {};
  }

 private:
  static Status Fail(const std::string& program, int number) {
    return Status::Failure("cannot start " + program + ": " + strerror(number), number);
  }
};

}  // namespace

std::unique_ptr<ProgramLauncher> MakeProgramLauncher() {
  return std::make_unique<DetachedLauncher>();
}

std::string HelperProgramPath(const std::string& name) {
  const std::string dir = OwnExecutableDirectory();
  if (!dir.empty()) {
    const std::string beside = JoinPath(dir, name);
    if (IsExecutableFile(beside)) return beside;
  }
  return JoinPath(KV_INSTALL_BINDIR, name);
}

std::string CaptureHelperPath() { return HelperProgramPath("vantrel-netstat"); }

}  // namespace kv::platform
