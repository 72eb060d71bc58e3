#pragma once
// Forward and reverse lookups of the name service, each on a worker thread of
// its own, their answers handed back on the thread that made this object
// (the window's) through its event loop. A name service may take seconds to
// answer (an unreachable resolver); the window never waits for it, and slow
// lookups run side by side, not one after the other.

#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/NameService.h"
#include "platform/Status.h"

namespace kv::probe {

class NameLookups : public QObject {
  Q_OBJECT
 public:
  // names is asked from several threads at once and must outlive this.
  explicit NameLookups(platform::NameService& names);
  // Waits for the lookups still running; their answers are dropped.
  ~NameLookups() override;

  // done runs later from the event loop, unless context is gone by then. A
  // failure when no thread can be started for the lookup: done never runs.
  platform::Status Resolve(const std::string& name, QObject* context,
                           std::function<void(uint32_t)> done);
  platform::Status Reverse(uint32_t address, QObject* context,
                           std::function<void(std::optional<std::string>)> done);

 private:
  template <typename Result>
  platform::Status Run(std::function<Result()> work, QObject* context,
                       std::function<void(Result)> done);
  void JoinFinished();

  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  platform::NameService& names_;
  std::list<Worker> workers_;
};

}  // namespace kv::probe
