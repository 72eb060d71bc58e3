#pragma once
// A name service answering from two tables, counting the questions asked.

#include <map>
#include <string>

#include "platform/NameService.h"

namespace kv::test {

class FakeNameService : public platform::NameService {
 public:
  uint32_t ResolveName(const std::string& name) override {
    ++forwardCalls;
    const auto it = forward.find(name);
    if (it != forward.end()) return it->second;
    // Like a real resolver, a dotted address resolves to itself.
    const uint32_t numeric = platform::InetAddr(name);
    return numeric == 0xFFFFFFFFu && name != "255.255.255.255" ? 0 : numeric;
  }
  std::optional<std::string> ReverseLookup(uint32_t address) override {
    ++reverseCalls;
    const auto it = reverse.find(address);
    if (it == reverse.end()) return std::nullopt;
    return it->second;
  }

  std::map<std::string, uint32_t> forward;
  std::map<uint32_t, std::string> reverse;
  int forwardCalls = 0;
  int reverseCalls = 0;
};

}  // namespace kv::test
