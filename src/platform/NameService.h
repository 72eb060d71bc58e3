#pragma once
// Forward and reverse name lookups (IPv4), and the reading of numeric address
// texts.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kv::platform {

class NameService {
 public:
  virtual ~NameService() = default;
  // First IPv4 address the name service gives for name (network order), 0
  // when it knows none. A dotted IPv4 text gives that address.
  virtual uint32_t ResolveName(const std::string& name) = 0;
  // Official name of address by reverse lookup; nullopt when it has none.
  virtual std::optional<std::string> ReverseLookup(uint32_t address) = 0;
};

std::unique_ptr<NameService> MakeNameService();

// inet_addr: the address of a dotted text, 0xFFFFFFFF when it is not one.
uint32_t InetAddr(const std::string& text);

}  // namespace kv::platform
