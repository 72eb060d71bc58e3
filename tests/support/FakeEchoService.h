#pragma once
// An echo service answering from a script: a reply per (address, ttl), or a
// reply per address for any ttl; unknown requests time out.

#include <map>
#include <utility>
#include <vector>

#include "platform/EchoService.h"

namespace kv::test {

class FakeEchoService : public platform::EchoService {
 public:
  platform::EchoResult Send(const platform::EchoRequest& request) override {
    requests.push_back(request);
    platform::EchoResult result;
    if (!canOpen) {
      result.openError = "permission denied";
      return result;
    }
    result.opened = true;
    auto hop = byHop.find({request.address, request.ttl});
    if (hop != byHop.end()) {
      result.reply = hop->second;
    } else if (auto any = byAddress.find(request.address); any != byAddress.end()) {
      result.reply = any->second;
    } else {
      result.reply.status = platform::kEchoTimedOut;
    }
    result.repliesStored = result.reply.status == platform::kEchoTimedOut ? 0 : 1;
    return result;
  }

  static platform::EchoReply Reply(uint32_t from, uint32_t status, uint32_t ms) {
    platform::EchoReply reply;
    reply.address = from;
    reply.status = status;
    reply.roundTripMs = ms;
    return reply;
  }

  bool canOpen = true;
  std::map<std::pair<uint32_t, int>, platform::EchoReply> byHop;
  std::map<uint32_t, platform::EchoReply> byAddress;
  std::vector<platform::EchoRequest> requests;
};

}  // namespace kv::test
