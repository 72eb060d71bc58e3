#pragma once
// Where the monitor learns of each connection as the kernel makes it: the
// events helper, started once, whose events come back through the event
// loop as they arrive.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/EventProtocol.h"

namespace kv::monitor {

class EventSource {
 public:
  // A batch of events, the callee's to take from.
  using Events = std::function<void(std::vector<core::KernelEvent>&&)>;
  using Failed = std::function<void(const std::string& reason)>;

  virtual ~EventSource() = default;

  // Starts following connections. events is called on the window's thread
  // with each batch as it comes; failed at most once, with the reason in
  // words for the user, when events cannot be had or stop coming (after
  // that nothing more comes).
  virtual void Start(Events events, Failed failed) = 0;
  // True from the moment every connection made is followed, until a failure.
  virtual bool Following() const = 0;
  // A source may hold events back a moment, to hand them over a batch at a
  // time; this asks it for what it holds now, without waiting for them. A
  // check asks as it takes its capture, so the connections made until then
  // come before its pass.
  virtual void AskForHeldEvents() {}
};

// The events helper of this system, or, where the system gives no events,
// a source that fails at once with the reason.
std::unique_ptr<EventSource> MakeKernelEventSource();

// The events helper at helperPath.
std::unique_ptr<EventSource> MakeHelperEventSource(const std::string& helperPath);

}  // namespace kv::monitor
