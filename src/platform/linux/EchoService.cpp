// The echo service on Linux. A session sends its requests one of two ways:
//
//  - a datagram ICMP socket, which needs no privilege where
//    net.ipv4.ping_group_range admits the user's group; the kernel gives it an
//    identifier of its own and delivers it only its replies, and its error
//    queue (IP_RECVERR) the reports of the routers on the way;
//  - otherwise the echo helper `vantrel-ping`, the only file of the package
//    given the raw-socket capability, started for the session and spoken to
//    over a socket pair (EchoHelperProtocol.h).
//
// Either way the session keeps the requests that wait for an answer, matches
// what comes back to them by sequence number (or helper id), and ends each
// with its time-out when nothing came. Nothing in here waits except Wait.
#include "platform/EchoService.h"

#include <fcntl.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/ProgramLauncher.h"
#include "platform/Threads.h"
#include "platform/linux/EchoHelperProtocol.h"
#include "platform/linux/IcmpPacket.h"
#include "platform/linux/IcmpSocket.h"

extern char** environ;

namespace kv::platform {
namespace {

using Steady = std::chrono::steady_clock;

// Something heard about a request: its reply or a report.
struct Heard {
  uint32_t key = 0;
  uint32_t status = kEchoSuccess;
  uint32_t from = 0;
  int64_t roundTripUs = -1;  // when the way measured it
  int64_t receivedNs = 0;    // otherwise: when it arrived (CLOCK_REALTIME)
  bool refused = false;      // not sent after all: status says why
};

// How a session's requests reach the network.
class Way {
 public:
  virtual ~Way() = default;
  // Readable when Read has something.
  virtual int Descriptor() const = 0;
  // The keys it can carry: request keys are taken modulo this plus one.
  virtual uint32_t KeyMask() const = 0;
  // Sends; a status word when this machine refused the request.
  virtual std::optional<uint32_t> Send(const EchoRequest& request, uint32_t key) = 0;
  virtual void Read(std::vector<Heard>* heard) = 0;
  // Set once the way can send nothing more: why.
  virtual const std::string& Broken() const = 0;
};

bool SetOption(int fd, int level, int name, int value) {
  return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

class DatagramWay : public Way {
 public:
  explicit DatagramWay(int fd) : fd_(fd) {
    SetOption(fd_, SOL_IP, IP_RECVERR, 1);
    SetOption(fd_, SOL_SOCKET, SO_TIMESTAMPNS, 1);
  }
  ~DatagramWay() override { close(fd_); }

  int Descriptor() const override { return fd_; }
  // The sequence number of the echo header.
  uint32_t KeyMask() const override { return 0xFFFF; }

  std::optional<uint32_t> Send(const EchoRequest& request, uint32_t key) override {
    if (!SetOption(fd_, SOL_IP, IP_TTL, request.ttl)) return kEchoBadOption;
    // The kernel puts the socket's own identifier in the header.
    const std::vector<uint8_t> packet =
        icmp::BuildEcho(icmp::kEchoRequestType, 0, static_cast<uint16_t>(key), request.payload);
    if (const int error = icmp::SendTo(fd_, packet, request.address)) {
      return icmp::StatusOfSendError(error);
    }
    return std::nullopt;
  }

  void Read(std::vector<Heard>* heard) override {
    // A bound on both loops: other traffic cannot keep us here.
    for (int i = 0; i < 256 && ReadOne(0, heard); ++i) {
    }
    for (int i = 0; i < 256 && ReadOne(MSG_ERRQUEUE, heard); ++i) {
    }
  }

  const std::string& Broken() const override { return broken_; }

 private:
  // One message of the normal queue (replies) or of the error queue
  // (reports, which quote our request); false when the queue is empty.
  bool ReadOne(int flags, std::vector<Heard>* heard) {
    uint8_t data[1024];
    alignas(cmsghdr) char control[512];
    sockaddr_in from{};
    iovec iov{data, sizeof data};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd_, &message, flags | MSG_DONTWAIT);
    if (n < 0) {
      // A pending socket error is given (and cleared) by a read of the
      // normal queue; only "nothing there" ends the loop.
      return errno != EAGAIN && errno != EWOULDBLOCK && (flags & MSG_ERRQUEUE) == 0;
    }
    const auto header = icmp::ReadHeader(data, static_cast<size_t>(n));
    if (!header) return true;
    Heard one;
    one.key = header->sequence;
    one.receivedNs = icmp::ReceivedAtNs(message);
    if ((flags & MSG_ERRQUEUE) == 0) {
      if (header->type != icmp::kEchoReplyType) return true;
      one.from = from.sin_addr.s_addr;
      heard->push_back(one);
      return true;
    }
    if (header->type != icmp::kEchoRequestType) return true;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) continue;
      const auto* error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
      if (error->ee_origin == SO_EE_ORIGIN_ICMP) {
        const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(error));
        one.from = offender->sin_family == AF_INET ? offender->sin_addr.s_addr : 0;
        one.status = icmp::StatusOfReport(error->ee_type, error->ee_code);
      } else {
        one.status = icmp::StatusOfSendError(static_cast<int>(error->ee_errno));
      }
      heard->push_back(one);
      break;
    }
    return true;
  }

  int fd_;
  std::string broken_;
};

// The echo helper program, spoken to over a socket pair: its standard input
// and output are our end's peer. A socket rather than a pipe, so that a
// helper gone away never raises SIGPIPE in this program (MSG_NOSIGNAL).
class HelperWay : public Way {
 public:
  HelperWay(const std::string& helperPath, const std::string& whyNoDatagram) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      broken_ = "cannot talk to the echo helper: " + std::string(std::strerror(errno));
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The helper starts with default signal handling and nothing blocked,
    // whatever this program set for itself.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string program = helperPath;
    char* argv[] = {program.data(), nullptr};
    const int spawned =
        posix_spawn(&pid_, helperPath.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[1]);
    fd_ = ends[0];
    if (spawned != 0) {
      pid_ = -1;
      broken_ = whyNoDatagram + "; echo helper " + helperPath + ": " + std::strerror(spawned);
      return;
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    whyNoDatagram_ = whyNoDatagram;
    helperPath_ = helperPath;
  }

  ~HelperWay() override {
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0) {
      // Killed, it is gone at once and reaped here instead of lingering as a
      // zombie. A helper this process may no longer signal (its user changed
      // since the helper started) ends on its own at the closed socket, when
      // it notices: it is reaped then, by a thread of its own, so that the
      // caller (the window's thread) never waits for it. Without a thread for
      // that, it stays a zombie until the program ends.
      if (kill(pid_, SIGKILL) == 0) {
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
      } else {
        std::thread reaper;
        if (StartThread(&reaper, [pid = pid_] {
              while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
              }
            })) {
          reaper.detach();
        }
      }
    }
  }

  int Descriptor() const override { return fd_; }

  uint32_t KeyMask() const override { return 0xFFFFFFFF; }

  std::optional<uint32_t> Send(const EchoRequest& request, uint32_t key) override {
    // The helper forgets a request after its time-out; the session ends it
    // by its own clock.
    const echohelper::Request line{
        key, request.address, request.ttl,
        std::clamp<uint32_t>(request.timeoutMs, 1, echohelper::kLongestTimeoutMs), request.payload};
    const std::string text = echohelper::FormatRequest(line);
    // What the helper would take for a bad request is refused here, so that
    // it stays up for the others (a multicast address, a long payload).
    std::string why;
    if (!echohelper::ParseRequest(std::string_view(text).substr(0, text.size() - 1), key - 1,
                                  &why)) {
      return kEchoGeneralFailure;
    }
    const ssize_t written = send(fd_, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written == static_cast<ssize_t>(text.size())) return std::nullopt;
    Break(written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)
              ? "the echo helper does not keep up"
              : "the echo helper stopped taking requests");
    return kEchoGeneralFailure;
  }

  void Read(std::vector<Heard>* heard) override {
    char data[4096];
    for (;;) {
      const ssize_t n = recv(fd_, data, sizeof data, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      if (n == 0) {
        Break("the echo helper ended");
        break;
      }
      pending_.append(data, static_cast<size_t>(n));
    }
    size_t start = 0;
    for (size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
      Take(std::string_view(pending_).substr(start, end - start), heard);
    }
    pending_.erase(0, start);
    if (pending_.size() > echohelper::kLongestLine) Break("the echo helper said too much");
  }

  const std::string& Broken() const override { return broken_; }

 private:
  void Take(std::string_view line, std::vector<Heard>* heard) {
    using Kind = echohelper::Reply::Kind;
    const auto reply = echohelper::ParseReply(line);
    if (!reply) return Break("the echo helper said something unexpected");
    switch (reply->kind) {
      case Kind::Ready:
        return;
      case Kind::Fail:
        return Break(whyNoDatagram_ + "; echo helper " + helperPath_ + ": " + reply->reason);
      case Kind::Bad:
        return Break("the echo helper refused a request: " + reply->reason);
      case Kind::Answer:
        heard->push_back({reply->id, reply->status, reply->from,
                          static_cast<int64_t>(std::min<uint64_t>(reply->roundTripUs, INT64_MAX)),
                          0});
        return;
      case Kind::Refused:
        heard->push_back({reply->id, reply->status, 0, 0, 0, /*refused=*/true});
        return;
    }
  }

  void Break(const std::string& why) {
    if (broken_.empty()) broken_ = why;
  }

  int fd_ = -1;
  pid_t pid_ = -1;
  std::string pending_;
  std::string broken_;
  std::string whyNoDatagram_;
  std::string helperPath_;
};

class LinuxEchoSession : public EchoSession {
 public:
  explicit LinuxEchoSession(std::unique_ptr<Way> way)
      : way_(std::move(way)), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  ~LinuxEchoSession() override {
    if (wake_ >= 0) close(wake_);
  }

  void Start(const EchoRequest& request, uint64_t tag) override {
    {
      const std::lock_guard lock(mutex_);
      if (!way_->Broken().empty()) {
        ready_.push_back(NotOpened(tag));
      } else if (request.address == 0) {
        // Linux would deliver a request for 0.0.0.0 to this machine itself
        // and answer it; "no address" must never look like an answer.
        ready_.push_back(Refused(tag, kEchoGeneralFailure));
      } else if (request.ttl < 1 || request.ttl > 255) {
        ready_.push_back(Unanswered(tag, kEchoBadOption));
      } else {
        StartLocked(request, tag);
      }
    }
    Wake();  // the waiting thread looks at the new deadline
  }

  std::vector<EchoOutcome> Wait(std::chrono::milliseconds longest) override {
    const Steady::time_point until = Steady::now() + longest;
    for (;;) {
      int timeout = 0;
      int descriptor = -1;
      {
        const std::lock_guard lock(mutex_);
        Collect();
        if (!ready_.empty()) return TakeReady();
        Steady::time_point next = until;
        for (const auto& [key, waiting] : waiting_) next = std::min(next, waiting.deadline);
        timeout = static_cast<int>(std::max<int64_t>(
            0, std::chrono::ceil<std::chrono::milliseconds>(next - Steady::now()).count()));
        // A broken way (the helper gone) would signal its end for ever.
        descriptor = way_->Broken().empty() ? way_->Descriptor() : -1;
      }
      pollfd fds[2] = {{descriptor, POLLIN, 0}, {wake_, POLLIN, 0}};
      const int n = poll(fds, 2, timeout);
      if (n > 0 && (fds[1].revents & POLLIN) != 0) {
        uint64_t count = 0;
        (void)!read(wake_, &count, sizeof count);
      }
      const bool interrupted = interrupted_.exchange(false);
      const std::lock_guard lock(mutex_);
      Collect();
      if (!ready_.empty() || interrupted || Steady::now() >= until) return TakeReady();
    }
  }

  void Interrupt() override {
    interrupted_ = true;
    Wake();
  }

 private:
  void Wake() {
    const uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
  }

  struct Waiting {
    uint64_t tag = 0;
    Steady::time_point deadline;
    int64_t sentNs = 0;
  };

  static EchoOutcome Unanswered(uint64_t tag, uint32_t status) {
    EchoOutcome outcome;
    outcome.tag = tag;
    outcome.reply.status = status;
    return outcome;
  }

  static EchoOutcome Refused(uint64_t tag, uint32_t status) {
    EchoOutcome outcome = Unanswered(tag, status);
    outcome.sent = false;
    return outcome;
  }

  EchoOutcome NotOpened(uint64_t tag) const {
    EchoOutcome outcome = Unanswered(tag, kEchoGeneralFailure);
    outcome.opened = false;
    outcome.openError = way_->Broken();
    return outcome;
  }

  void StartLocked(const EchoRequest& request, uint64_t tag) {
    // Keys go up from 1 and wrap at what the way can carry; a request still
    // waiting after 65,535 others is long timed out.
    const uint32_t key = lastKey_ = lastKey_ == way_->KeyMask() ? 1 : lastKey_ + 1;
    // Entered before the send: the answer may come before send returns.
    waiting_[key] = {tag, Steady::now() + std::chrono::milliseconds(request.timeoutMs),
                     icmp::RealtimeNs()};
    if (const auto refusal = way_->Send(request, key)) {
      waiting_.erase(key);
      ready_.push_back(way_->Broken().empty() ? Refused(tag, *refusal) : NotOpened(tag));
    }
  }

  // Under the lock: reads what came, and ends what waited too long.
  void Collect() {
    std::vector<Heard> heard;
    way_->Read(&heard);
    for (const Heard& one : heard) {
      const auto it = waiting_.find(one.key);
      if (it == waiting_.end()) continue;  // a late answer to a request that timed out
      if (one.refused) {
        ready_.push_back(Refused(it->second.tag, one.status));
        waiting_.erase(it);
        continue;
      }
      EchoOutcome outcome;
      outcome.tag = it->second.tag;
      outcome.repliesStored = 1;
      const int64_t roundTripUs =
          one.roundTripUs >= 0 ? one.roundTripUs : (one.receivedNs - it->second.sentNs) / 1000;
      outcome.reply = {one.from, one.status,
                       static_cast<uint32_t>(std::clamp<int64_t>(roundTripUs / 1000, 0, 32767))};
      ready_.push_back(outcome);
      waiting_.erase(it);
    }
    if (!way_->Broken().empty()) {
      for (const auto& [key, waiting] : waiting_) ready_.push_back(NotOpened(waiting.tag));
      waiting_.clear();
      return;
    }
    const Steady::time_point now = Steady::now();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if (it->second.deadline <= now) {
        ready_.push_back(Unanswered(it->second.tag, kEchoTimedOut));
        it = waiting_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::vector<EchoOutcome> TakeReady() {
    std::vector<EchoOutcome> taken;
    taken.swap(ready_);
    return taken;
  }

  std::mutex mutex_;
  std::unique_ptr<Way> way_;
  int wake_;
  std::atomic<bool> interrupted_{false};
  uint32_t lastKey_ = 0;
  std::map<uint32_t, Waiting> waiting_;
  std::vector<EchoOutcome> ready_;
};

class LinuxEchoService : public EchoService {
 public:
  explicit LinuxEchoService(std::string helperPath) : helperPath_(std::move(helperPath)) {}

  std::unique_ptr<EchoSession> OpenSession() override {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
    if (fd >= 0) return std::make_unique<LinuxEchoSession>(std::make_unique<DatagramWay>(fd));
    const std::string whyNoDatagram =
        std::string("no datagram ICMP socket (net.ipv4.ping_group_range): ") + std::strerror(errno);
    return std::make_unique<LinuxEchoSession>(
        std::make_unique<HelperWay>(helperPath_, whyNoDatagram));
  }

 private:
  std::string helperPath_;
};

}  // namespace

std::unique_ptr<EchoService> MakeEchoService(const std::string& helperPath) {
  return std::make_unique<LinuxEchoService>(helperPath);
}

std::string EchoHelperPath() { return HelperProgramPath("vantrel-ping"); }

}  // namespace kv::platform
