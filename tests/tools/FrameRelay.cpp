// kv-frame-relay: a wire with a delay between test hosts, for kernels
// without netem. It runs in a namespace of its own that holds, for each link,
// the far ends of two veth pairs (one from each host), and passes every frame
// that arrives on one end out of the other after the given delay, in both
// directions and in order. ARP, IP, anything: it copies frames, it does not
// look into them.
//
// A frame keeps the work its sender left to the device: a host's stack hands
// a veth TCP and UDP frames whose checksum is still to be filled in, and TCP
// segments larger than the link's MTU, still to be cut. Copied bare, the
// first arrive with a checksum nobody finished and are dropped, the second
// cannot be sent at all. Each frame is therefore read with its virtio header,
// which says what is left to do, and sent with it, so the kernel hands the
// same work on to the receiving end.
//
//   kv-frame-relay DELAY_MS IFACE_A:IFACE_B [IFACE_A:IFACE_B ...]
//
// It runs until killed.

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Each frame is read and sent after its struct virtio_net_hdr (whose header
// cannot be included from C++): flags, type of the segment to cut, header
// length, segment size, where the checksum starts and where it goes.
constexpr size_t kVirtioHeader = 10;

// The largest frame read: a TCP segment the sender left uncut is up to 64 KiB
// of IP packet, more where the host allows bigger ones.
constexpr size_t kLargestFrame = 256 * 1024;

struct Frame {
  Clock::time_point due;
  std::vector<uint8_t> bytes;
};

// One end of a wire: its socket, and the frames due to leave by it.
struct End {
  int fd = -1;
  int index = 0;
  size_t peer = 0;  // the end its frames go out of
  std::deque<Frame> out;
};

int OpenEnd(const std::string& name, int* index) {
  *index = static_cast<int>(if_nametoindex(name.c_str()));
  if (*index == 0) return -1;
  const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ALL));
  if (fd < 0) return -1;
  // The frames we send out of an end must not come back as arrivals.
  const int one = 1;
  setsockopt(fd, SOL_PACKET, PACKET_IGNORE_OUTGOING, &one, sizeof one);
  if (setsockopt(fd, SOL_PACKET, PACKET_VNET_HDR, &one, sizeof one) != 0) {
    close(fd);
    return -1;
  }
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_protocol = htons(ETH_P_ALL);
  address.sll_ifindex = *index;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kv-frame-relay DELAY_MS IFACE_A:IFACE_B ...\n");
    return 2;
  }
  const auto delay = std::chrono::microseconds(std::atoi(argv[1]) * 1000);
  std::vector<End> ends;
  for (int i = 2; i < argc; ++i) {
    const std::string pair = argv[i];
    const size_t colon = pair.find(':');
    if (colon == std::string::npos) return 2;
    for (const std::string& name : {pair.substr(0, colon), pair.substr(colon + 1)}) {
      End end;
      end.fd = OpenEnd(name, &end.index);
      if (end.fd < 0) {
        std::fprintf(stderr, "kv-frame-relay: %s: %s\n", name.c_str(), std::strerror(errno));
        return 1;
      }
      ends.push_back(std::move(end));
    }
    ends[ends.size() - 2].peer = ends.size() - 1;
    ends[ends.size() - 1].peer = ends.size() - 2;
  }
  std::vector<pollfd> fds;
  for (const End& end : ends) fds.push_back({end.fd, POLLIN, 0});
  std::vector<uint8_t> data(kVirtioHeader + kLargestFrame);
  for (;;) {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    for (End& end : ends) {
      while (!end.out.empty() && end.out.front().due <= now) {
        sockaddr_ll to{};
        to.sll_family = AF_PACKET;
        to.sll_ifindex = end.index;
        to.sll_halen = ETH_ALEN;
        // The virtio header, then the frame from its destination address on.
        const std::vector<uint8_t>& bytes = end.out.front().bytes;
        std::memcpy(to.sll_addr, bytes.data() + kVirtioHeader, ETH_ALEN);
        sendto(end.fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        end.out.pop_front();
      }
      if (!end.out.empty()) next = std::min(next, end.out.front().due);
    }
    timespec wait{};
    timespec* timeout = nullptr;
    if (next != Clock::time_point::max()) {
      const auto ns = std::max<int64_t>(
          0, std::chrono::duration_cast<std::chrono::nanoseconds>(next - Clock::now()).count());
      wait.tv_sec = ns / 1000000000;
      wait.tv_nsec = ns % 1000000000;
      timeout = &wait;
    }
    if (ppoll(fds.data(), fds.size(), timeout, nullptr) < 0 && errno != EINTR) return 1;
    for (size_t i = 0; i < ends.size(); ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      for (;;) {
        sockaddr_ll from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(ends[i].fd, data.data(), data.size(), MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &length);
        if (n <= 0) break;
        if (from.sll_pkttype == PACKET_OUTGOING) continue;
        if (static_cast<size_t>(n) > data.size()) {
          std::fprintf(stderr, "kv-frame-relay: a frame of %zd bytes dropped\n", n);
          continue;
        }
        ends[ends[i].peer].out.push_back(
            {Clock::now() + delay, std::vector<uint8_t>(data.begin(), data.begin() + n)});
      }
    }
  }
}
