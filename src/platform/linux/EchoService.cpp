// The echo service over ICMP sockets. A datagram ICMP socket needs no
// privilege where net.ipv4.ping_group_range admits our group; elsewhere a raw
// socket does the same with root or CAP_NET_RAW. Each request gets a socket of
// its own, connected to the destination, so nothing is kept between calls.
#include "platform/EchoService.h"

#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "platform/linux/IcmpPacket.h"

namespace kv::platform {
namespace {

using Clock = std::chrono::steady_clock;

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

struct Opened {
  int fd = -1;
  bool raw = false;
  std::string error;
};

Opened OpenIcmpSocket() {
  Opened opened;
  opened.fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (opened.fd >= 0) return opened;
  const int datagramError = errno;
  opened.fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  opened.raw = true;
  if (opened.fd < 0) {
    opened.error = std::string("cannot open an ICMP socket: datagram: ") +
                   std::strerror(datagramError) + ", raw: " + std::strerror(errno);
  }
  return opened;
}

// Raw sockets see every echo reply sent to this machine from the destination,
// also those for other programs; ours carry this process's identifier and the
// request's sequence number. The kernel picks the identifier of a datagram
// socket itself and delivers only its replies.
uint16_t ProcessIdentifier() {
  static const uint16_t identifier = static_cast<uint16_t>(std::random_device{}());
  return identifier;
}

uint16_t NextSequence() {
  static std::atomic<uint16_t> sequence{static_cast<uint16_t>(std::random_device{}())};
  return sequence++;
}

uint32_t ElapsedMs(Clock::time_point start) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  const auto ms = (us.count() + 500) / 1000;
  // An answer within the same millisecond is still an answer.
  return ms < 1 ? 1u : static_cast<uint32_t>(ms);
}

EchoResult Answered(uint32_t from, uint32_t status, Clock::time_point start) {
  EchoResult result;
  result.opened = true;
  result.repliesStored = 1;
  result.reply = EchoReply{from, status, ElapsedMs(start)};
  return result;
}

EchoResult Unanswered(uint32_t status) {
  EchoResult result;
  result.opened = true;
  result.reply.status = status;
  return result;
}

class Exchange {
 public:
  Exchange(int fd, bool raw, uint16_t sequence) : fd_(fd), raw_(raw), sequence_(sequence) {}

  // True when the header is that of our request (errors) or its reply.
  bool Ours(const icmp::EchoHeader& header, uint8_t expectedType) const {
    return header.type == expectedType && header.sequence == sequence_ &&
           (!raw_ || header.identifier == ProcessIdentifier());
  }

  // Reads one packet of the normal queue; a result when it is our reply.
  std::optional<EchoResult> ReadReply(Clock::time_point start) {
    uint8_t data[1024];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(fd_, data, sizeof data, MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) return std::nullopt;  // also clears a pending socket error
    uint32_t source = from.sin_addr.s_addr;
    const auto header = raw_ ? icmp::ReadHeaderAfterIp(data, static_cast<size_t>(n), &source)
                             : icmp::ReadHeader(data, static_cast<size_t>(n));
    if (!header || !Ours(*header, icmp::kEchoReplyType)) return std::nullopt;
    return Answered(source, kEchoSuccess, start);
  }

  // Reads one report of the error queue; a result when it concerns our
  // request. Routers' reports carry the router as the offender.
  std::optional<EchoResult> ReadReport(Clock::time_point start) {
    uint8_t data[1024];
    alignas(cmsghdr) char control[512];
    iovec iov{data, sizeof data};
    msghdr message{};
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd_, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0) {
      // A socket error without a queued report: reading it clears it, so
      // that poll stops signalling it.
      int pending = 0;
      socklen_t length = sizeof pending;
      getsockopt(fd_, SOL_SOCKET, SO_ERROR, &pending, &length);
      return std::nullopt;
    }
    // The report quotes the start of our request.
    const auto quoted = icmp::ReadHeader(data, static_cast<size_t>(n));
    if (quoted && !Ours(*quoted, icmp::kEchoRequestType)) return std::nullopt;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) continue;
      const auto* error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
      if (error->ee_origin == SO_EE_ORIGIN_ICMP) {
        const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(error));
        const uint32_t from = offender->sin_family == AF_INET ? offender->sin_addr.s_addr : 0;
        return Answered(from, icmp::StatusOfReport(error->ee_type, error->ee_code), start);
      }
      return Unanswered(icmp::StatusOfSendError(static_cast<int>(error->ee_errno)));
    }
    return std::nullopt;
  }

 private:
  int fd_;
  bool raw_;
  uint16_t sequence_;
};

bool SetOption(int fd, int level, int name, int value) {
  return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

class LinuxEchoService : public EchoService {
 public:
  EchoResult Send(const EchoRequest& request) override {
    const Opened opened = OpenIcmpSocket();
    if (opened.fd < 0) {
      EchoResult result;
      result.openError = opened.error;
      result.reply.status = kEchoGeneralFailure;
      return result;
    }
    const Socket socket(opened.fd);
    // Linux would deliver a request for 0.0.0.0 to this machine itself and
    // answer it; "no address" must never look like an answer.
    if (request.address == 0) return Unanswered(kEchoGeneralFailure);
    if (request.ttl < 1 || request.ttl > 255 ||
        !SetOption(socket.fd(), SOL_IP, IP_TTL, request.ttl)) {
      return Unanswered(kEchoBadOption);
    }
    if (!SetOption(socket.fd(), SOL_IP, IP_RECVERR, 1)) return Unanswered(kEchoGeneralFailure);
    if (opened.raw) {
      // Only echo replies on the normal queue; reports come on the error queue.
      icmp_filter filter{~(1u << icmp::kEchoReplyType)};
      setsockopt(socket.fd(), SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    }
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr.s_addr = request.address;
    if (connect(socket.fd(), reinterpret_cast<const sockaddr*>(&destination), sizeof destination) !=
        0) {
      return Unanswered(icmp::StatusOfSendError(errno));
    }
    const uint16_t sequence = NextSequence();
    const std::vector<uint8_t> packet =
        icmp::BuildEcho(icmp::kEchoRequestType, ProcessIdentifier(), sequence, request.payload);
    const Clock::time_point start = Clock::now();
    if (send(socket.fd(), packet.data(), packet.size(), 0) < 0) {
      return Unanswered(icmp::StatusOfSendError(errno));
    }
    return Await(Exchange(socket.fd(), opened.raw, sequence), socket.fd(), start,
                 start + std::chrono::milliseconds(request.timeoutMs));
  }

 private:
  static EchoResult Await(Exchange exchange, int fd, Clock::time_point start,
                          Clock::time_point deadline) {
    for (;;) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd waiting{fd, POLLIN, 0};
      const int ready = poll(&waiting, 1, left > 0 ? static_cast<int>(left) : 0);
      if (ready < 0 && errno != EINTR) return Unanswered(kEchoGeneralFailure);
      if (ready > 0 && (waiting.revents & POLLERR) != 0) {
        if (auto result = exchange.ReadReport(start)) return *result;
      }
      if (ready > 0 && (waiting.revents & POLLIN) != 0) {
        if (auto result = exchange.ReadReply(start)) return *result;
      }
      // Checked after the reading, so that a time-out of 0 still looks once,
      // and so that other programs' packets cannot hold us past the deadline.
      if (Clock::now() >= deadline) return Unanswered(kEchoTimedOut);
    }
  }
};

}  // namespace

std::unique_ptr<EchoService> MakeEchoService() { return std::make_unique<LinuxEchoService>(); }

}  // namespace kv::platform
