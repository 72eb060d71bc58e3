// Forward and reverse lookups through the system's resolver (hosts file, DNS
// ... as nsswitch.conf says), IPv4 only.
#include "platform/NameService.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace kv::platform {
namespace {

class LinuxNameService : public NameService {
 public:
  uint32_t ResolveName(const std::string& name) override {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One entry per address instead of one per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return 0;
    uint32_t address = 0;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
      if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
        address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
        break;
      }
    }
    freeaddrinfo(found);
    return address;
  }

  std::optional<std::string> ReverseLookup(uint32_t address) override {
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_addr.s_addr = address;
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD: an address without a name is a failure, not its own text.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress, host,
                    sizeof host, nullptr, 0, NI_NAMEREQD) != 0) {
      return std::nullopt;
    }
    return std::string(host);
  }
};

}  // namespace

std::unique_ptr<NameService> MakeNameService() { return std::make_unique<LinuxNameService>(); }

}  // namespace kv::platform
