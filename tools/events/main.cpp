// vantrel-events: reports every TCP connection of this computer as the kernel
// makes it, so that a connection living 50 ms between two captures is still
// seen. The package gives this file cap_bpf and cap_perfmon, the rights to
// load tracing programs; root may run it too. It loads and attaches its
// kernel programs (events.bpf.c), then gives up every right (capabilities,
// the right to gain any back, being traced by its user) and writes the
// events on its standard output (core/EventProtocol.h) until its standard
// input reaches its end (the program that started it holds the other end)
// or SIGTERM comes; a line on that input asks for the events it holds back.
// Where the kernel programs cannot be had, it writes why as one line on
// standard error and ends with status 1.

#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
// While connections keep coming, the lines read from the ring are held back
// and written together: when the program asks for them (a line on its
// standard input: a check is about to take its capture), when a pass over
// the ring finds nothing new, when kPendingMax bytes wait, or once the
// oldest has waited this long. The program needs them only at its checks:
// under a stream of connections it is woken about once a check, not at
// every pass over the ring, each check still gets every connection made
// until it asked, and a lone connection comes as soon as before.
constexpr int kHoldMs = 1000;

using Clock = std::chrono::steady_clock;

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
Clock::time_point heldSince;  // when the oldest line of pending was said

void Flush() {
  if (pending.empty()) return;
  WriteAll(pending);
  pending.clear();
}

void Say(const kv::core::KernelEvent& event) {
  if (pending.empty()) heldSince = Clock::now();
  pending += kv::core::FormatKernelEvent(event);
  pending += '\n';
  if (pending.size() >= kPendingMax) Flush();
}

// How long pending may still wait, in ms (0: no longer).
int HoldLeftMs() {
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - heldSince).count();
  return static_cast<int>(std::clamp<int64_t>(kHoldMs - waited, 0, kHoldMs));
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

// What came on the standard input: its end, or the program asking for the
// lines held back (whatever it wrote).
enum class Input { Nothing, Asked, Ended };

Input ReadInput() {
  char data[512];
  const ssize_t n = read(STDIN_FILENO, data, sizeof data);
  if (n > 0) return Input::Asked;
  return n == 0 || (errno != EINTR && errno != EAGAIN) ? Input::Ended : Input::Nothing;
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
  bool ended = false;
  while (stopRequested == 0 && !ended) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {programs.Descriptor(), POLLIN, 0}};
    int waitMs = gathering ? kGatherMs : kLostCheckMs;
    if (!pending.empty()) waitMs = std::min(waitMs, HoldLeftMs());
    if (poll(fds, gathering ? 1 : 2, waitMs) < 0 && errno != EINTR) {
      Fail(std::string("cannot wait for events: ") + std::strerror(errno));
    }
    Input input = Input::Nothing;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) input = ReadInput();
    if ((fds[0].revents & POLLNVAL) != 0) input = Input::Ended;
    ended = input == Input::Ended;
    // Asked, the ring is read at once: the program gets every connection
    // made until it asked.
    if (gathering || (fds[1].revents & POLLIN) != 0 || input == Input::Asked) {
      const int handed = programs.Drain();
      if (handed < 0) {
        Flush();  // what the pass read before the ring failed
        Fail("cannot read the kernel's ring");
      }
      gathering = handed > 0;
    }
    ReportLost(programs, &reportedLost);
    if (input != Input::Nothing || !gathering || HoldLeftMs() == 0) Flush();
  }
  Flush();
  return 0;
}
