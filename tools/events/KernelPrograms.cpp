#include "KernelPrograms.h"

#include <bpf/libbpf.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kv_events.skel.h"

namespace kv::events {
namespace {

constexpr const char* kKernelTypes = "/sys/kernel/btf/vmlinux";

// libbpf tells its story on standard error, where the program expects one
// line: it says it only when asked for (KELVARO_EVENTS_DEBUG=1).
int Quiet(libbpf_print_level, const char*, va_list) { return 0; }
int Loud(libbpf_print_level, const char* format, va_list args) {
  return vfprintf(stderr, format, args);
}

std::string Failed(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error < 0 ? -error : error);
}

}  // namespace

KernelPrograms::~KernelPrograms() {
  ring_buffer__free(ring_);
  kv_events__destroy(programs_);
}

bool KernelPrograms::Start(Receiver receiver, std::string* why) {
  const char* debug = std::getenv("KELVARO_EVENTS_DEBUG");
  libbpf_set_print(debug != nullptr && std::strcmp(debug, "1") == 0 ? Loud : Quiet);
  receiver_ = std::move(receiver);
  if (access(kKernelTypes, R_OK) != 0) {
    *why = std::string("the kernel gives no type information (") + kKernelTypes +
           "): " + std::strerror(errno);
    return false;
  }
  programs_ = kv_events__open();
  if (programs_ == nullptr) return *why = Failed("cannot open the kernel programs", errno), false;
  if (const int error = kv_events__load(programs_)) {
    return *why = Failed("cannot load the kernel programs", error), false;
  }
  if (const int error = kv_events__attach(programs_)) {
    return *why = Failed("cannot attach the kernel programs", error), false;
  }
  ring_ = ring_buffer__new(bpf_map__fd(programs_->maps.events), Received, this, nullptr);
  if (ring_ == nullptr) return *why = Failed("cannot read the kernel's ring", errno), false;
  return true;
}

int KernelPrograms::Descriptor() const { return ring_buffer__epoll_fd(ring_); }

int KernelPrograms::Drain() {
  const int handed = ring_buffer__consume(ring_);
  return handed < 0 ? -1 : handed;
}

uint64_t KernelPrograms::LostTotal() const {
  uint64_t total = 0;
  for (const auto& count : programs_->bss->lost) {
    total += __atomic_load_n(&count, __ATOMIC_RELAXED);
  }
  return total;
}

int KernelPrograms::Received(void* self, void* data, size_t size) {
  if (size < sizeof(kv_event)) return 0;
  kv_event event;
  std::memcpy(&event, data, sizeof event);
  static_cast<KernelPrograms*>(self)->receiver_(event);
  return 0;
}

}  // namespace kv::events
