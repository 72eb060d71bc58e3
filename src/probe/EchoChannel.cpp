#include "probe/EchoChannel.h"

#include <QPointer>

#include "platform/Threads.h"

namespace kv::probe {

EchoChannel::EchoChannel(platform::EchoService& service, QObject* parent)
    : QObject(parent), session_(service.OpenSession()) {
  started_ = platform::StartThread(&waiter_, [this] {
    while (!stopping_) {
      std::vector<platform::EchoOutcome> outcomes = session_->Wait(std::chrono::hours(1));
      if (outcomes.empty()) continue;
      // Posted, never run here: the destructor joins this thread before the
      // channel goes, and the posted call dies with the channel.
      QMetaObject::invokeMethod(
          this, [this, outcomes = std::move(outcomes)] { Deliver(outcomes); },
          Qt::QueuedConnection);
    }
  });
}

EchoChannel::~EchoChannel() {
  if (!waiter_.joinable()) return;
  stopping_ = true;
  session_->Interrupt();
  waiter_.join();
}

void EchoChannel::Start(const platform::EchoRequest& request, EchoDone done) {
  const uint64_t tag = ++lastTag_;
  waiting_[tag] = std::move(done);
  session_->Start(request, tag);
}

void EchoChannel::Deliver(const std::vector<platform::EchoOutcome>& outcomes) {
  const QPointer<EchoChannel> alive(this);
  for (const platform::EchoOutcome& outcome : outcomes) {
    const auto it = waiting_.find(outcome.tag);
    if (it == waiting_.end()) continue;
    const EchoDone done = std::move(it->second);
    waiting_.erase(it);
    std::optional<ProbeFailure> failure;
    if (!outcome.opened)
      failure = ProbeFailure{true, {}, platform::Status::Failure(outcome.openError)};
    done(OutcomeOf(outcome), failure);
    if (alive.isNull()) return;
  }
}

}  // namespace kv::probe
