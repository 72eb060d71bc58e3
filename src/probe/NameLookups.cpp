#include "probe/NameLookups.h"

#include "platform/Threads.h"

namespace kv::probe {

NameLookups::NameLookups(platform::NameService& names) : names_(names) {}

NameLookups::~NameLookups() {
  for (Worker& worker : workers_) worker.thread.join();
}

platform::Status NameLookups::Resolve(const std::string& name, QObject* context,
                                      std::function<void(uint32_t)> done) {
  return Run<uint32_t>([this, name] { return names_.ResolveName(name); }, context, std::move(done));
}

platform::Status NameLookups::Reverse(uint32_t address, QObject* context,
                                      std::function<void(std::optional<std::string>)> done) {
  return Run<std::optional<std::string>>([this, address] { return names_.ReverseLookup(address); },
                                         context, std::move(done));
}

template <typename Result>
platform::Status NameLookups::Run(std::function<Result()> work, QObject* context,
                                  std::function<void(Result)> done) {
  JoinFinished();
  // Made here and only read on this thread: the worker just carries it.
  struct Reply {
    QPointer<QObject> context;
    std::function<void(Result)> done;
  };
  auto reply = std::make_shared<Reply>(Reply{context, std::move(done)});
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread;
  const platform::Status started =
      platform::StartThread(&thread, [this, work = std::move(work), reply, finished]() mutable {
        Result result = work();
        QMetaObject::invokeMethod(
            this,
            [reply, result = std::move(result)] {
              if (!reply->context.isNull()) reply->done(result);
            },
            Qt::QueuedConnection);
        reply.reset();
        *finished = true;
      });
  if (started) workers_.push_back({std::move(thread), std::move(finished)});
  return started;
}

void NameLookups::JoinFinished() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (*it->finished) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace kv::probe
