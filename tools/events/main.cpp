// vantrel-events: reports every TCP connection of this computer as the kernel
// makes it, so that a connection living 50 ms between two captures is still
// seen. The package gives this file cap_bpf and cap_perfmon, the rights to
// load tracing programs; root may run it too. It loads and attaches its
// kernel programs (events.bpf.c), then gives up every right (capabilities,
// the right to gain any back, being traced by its user) and writes the
// events on its standard output (core/EventProtocol.h) until its standard
// input reaches its end (the program that started it holds the other end)
// or SIGTERM comes. Where the kernel programs cannot be had, it writes why
// as one line on standard error and ends with status 1.

#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "EventRecords.h"
#include "KernelPrograms.h"
#include "core/EventProtocol.h"
#include "platform/Privileges.h"

namespace {

// How often the lost counters are looked at when the ring is quiet.
constexpr int kLostCheckMs = 250;
// After a pass over the ring that found records, the ring is left alone this
// long: what comes meanwhile is read, written and handed to the program in
// one go. Under a stream of connections that is one wake-up of this helper
// and of the program a pass, not one an event; the delay is nothing to the
// program's once-a-second checks, and the ring holds that long of events at
// far more than any rate this helper can follow.
constexpr int kGatherMs = 10;

volatile sig_atomic_t stopRequested = 0;

void OnStop(int) { stopRequested = 1; }

void WriteAll(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(0);  // nobody reads any more
    done += static_cast<size_t>(n);
  }
}

// Lines wait here and go out together: one write a burst of connections,
// not one a connection, so a flood is read out of the ring as fast as it
// comes.
std::string pending;
constexpr size_t kPendingMax = 1 << 16;

void Flush() {
  WriteAll(pending);
  pending.clear();
}

void Say(const kv::core::KernelEvent& event) {
  pending += kv::core::FormatKernelEvent(event);
  pending += '\n';
  if (pending.size() >= kPendingMax) Flush();
}

[[noreturn]] void Fail(const std::string& why) {
  const std::string line = why + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
  _exit(1);
}

// Nothing of the program that started us stays open here.
void CloseInheritedDescriptors() {
  if (syscall(SYS_close_range, 3u, ~0u, 0u) == 0) return;
  for (int fd = 3; fd < 4096; ++fd) close(fd);
}

// Once the programs are attached, nothing here needs a right any more.
// Whoever could trace this process could take the ring and read every
// user's connections: it is made undumpable too.
void GiveUpRights() {
  if (const auto status = kv::platform::DropExtraPrivileges(); !status.ok()) {
    Fail(status.text());
  }
  // Run by root, the helper holds every capability, which the call above
  // leaves alone: it has no more use for any of them.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  if (geteuid() == 0 && syscall(SYS_capset, &header, none) != 0) {
    Fail(std::string("cannot drop capabilities: ") + std::strerror(errno));
  }
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    Fail(std::string("cannot set no_new_privs: ") + std::strerror(errno));
  }
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
    Fail(std::string("cannot become undumpable: ") + std::strerror(errno));
  }
}

void CatchStop() {
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void ReportLost(const kv::events::KernelPrograms& programs, uint64_t* reported) {
  const uint64_t total = programs.LostTotal();
  if (total <= *reported) return;
  *reported = total;
  kv::core::KernelEvent lost;
  lost.kind = kv::core::KernelEvent::Kind::Lost;
  lost.lostTotal = total;
  Say(lost);
}

// True when the standard input has ended; anything written to it is read
// and ignored.
bool InputEnded() {
  char data[512];
  const ssize_t n = read(STDIN_FILENO, data, sizeof data);
  return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
}

}  // namespace

int main() {
  CloseInheritedDescriptors();
  CatchStop();
  kv::events::KernelPrograms programs;
  std::string why;
  // What /proc shows the user: the helper's rights hide nothing from it,
  // but it must not hand the user processes the administrator hid.
  const kv::platform::ProcView view = kv::platform::ReadProcView();
  if (!programs.Start(
          [&view](const kv_event& record) { Say(kv::events::EventOfRecord(record, view)); },
          &why)) {
    Fail(why);
  }
  GiveUpRights();
  WriteAll(std::string(kv::core::kEventStreamHeading) + "\n");

  uint64_t reportedLost = 0;
  bool gathering = false;  // the last pass found records: the ring waits kGatherMs
  while (stopRequested == 0) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {programs.Descriptor(), POLLIN, 0}};
    if (poll(fds, gathering ? 1 : 2, gathering ? kGatherMs : kLostCheckMs) < 0 && errno != EINTR) {
      Fail(std::string("cannot wait for events: ") + std::strerror(errno));
    }
    if (gathering || (fds[1].revents & POLLIN) != 0) {
      const int handed = programs.Drain();
      if (handed < 0) {
        Flush();  // what the pass read before the ring failed
        Fail("cannot read the kernel's ring");
      }
      gathering = handed > 0;
    }
    ReportLost(programs, &reportedLost);
    Flush();
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && InputEnded()) break;
    if ((fds[0].revents & POLLNVAL) != 0) break;
  }
  return 0;
}
