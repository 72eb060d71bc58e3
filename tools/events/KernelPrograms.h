#pragma once
// The kernel programs of vantrel-events (events.bpf.c), through the skeleton
// bpftool made of them: loaded and attached, then read from their ring.

#include <linux/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "EventRecord.h"

struct kv_events;
struct ring_buffer;

namespace kv::events {

class KernelPrograms {
 public:
  using Receiver = std::function<void(const kv_event&)>;

  KernelPrograms() = default;
  ~KernelPrograms();
  KernelPrograms(const KernelPrograms&) = delete;
  KernelPrograms& operator=(const KernelPrograms&) = delete;

  // Loads the programs into the kernel and attaches them; every record they
  // make from then on goes to receiver. False and *why, one line for the
  // user, when the kernel has no type information or refuses.
  bool Start(Receiver receiver, std::string* why);

  // A descriptor that polls readable when records wait.
  int Descriptor() const;
  // Hands every waiting record to the receiver; how many it handed, or -1
  // when the ring failed.
  int Drain();
  // Records the kernel had no room for since Start, in all. Read through the
  // programs' memory mapping: no system call, so also after the rights went.
  uint64_t LostTotal() const;

 private:
  static int Received(void* self, void* data, size_t size);

  kv_events* programs_ = nullptr;
  ring_buffer* ring_ = nullptr;
  Receiver receiver_;
};

}  // namespace kv::events
