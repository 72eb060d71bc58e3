#pragma once
// An echo session of the platform whose outcomes come back on the thread that
// made the channel (the window's), through its event loop: a worker thread of
// the channel waits for them and hands them over, read into EchoOutcome. The
// window's thread never waits for the network.

#include <QObject>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/EchoService.h"
#include "platform/Status.h"
#include "probe/EchoOutcome.h"

namespace kv::probe {

class EchoChannel : public QObject {
  Q_OBJECT
 public:
  // Opens a session of service, which must outlive the channel, and starts
  // the thread that waits for it; see Started().
  explicit EchoChannel(platform::EchoService& service, QObject* parent = nullptr);
  // Abandons the requests still waiting (their Done is never called) and
  // returns at once.
  ~EchoChannel() override;

  // A failure when no thread could be started to wait for the outcomes: the
  // channel is of no use then, and its caller says so instead of starting
  // requests.
  const platform::Status& Started() const { return started_; }

  // Starts one request; done is called once with its outcome, later, from
  // the event loop. done may destroy the channel. Never called on a channel
  // that was not started.
  void Start(const platform::EchoRequest& request, EchoDone done);

 private:
  void Deliver(const std::vector<platform::EchoOutcome>& outcomes);

  std::unique_ptr<platform::EchoSession> session_;
  std::map<uint64_t, EchoDone> waiting_;
  uint64_t lastTag_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread waiter_;
  platform::Status started_;
};

}  // namespace kv::probe
