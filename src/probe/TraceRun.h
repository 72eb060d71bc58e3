#pragma once
// One route trace in progress (Pinger::TraceRoute): its hops probed many at
// once on an echo channel of its own, its rows shown in hop order, its host
// names looked up once per address. Destroying it stops it at once.

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Status.h"
#include "probe/ProbeFailure.h"
#include "probe/TracePlan.h"
#include "probe/TraceRowSink.h"

namespace kv::probe {

class EchoChannel;
class Pinger;

class TraceRun : public QObject {
  Q_OBJECT
 public:
  using Finished = std::function<void(const std::optional<ProbeFailure>&)>;

  TraceRun(Pinger& pinger, std::string target, int32_t maxHops, TraceRowSink& rows,
           Finished finished, QObject* parent);
  ~TraceRun() override;

  void Start();

 private:
  void Begin(uint32_t destination);
  // Ends the trace, without another request, for want of a thread.
  void Fail(const platform::Status& why);
  void SendDue();
  void Heard(int32_t hop, const HopResult& result, const std::optional<ProbeFailure>& failure);
  void ShowRow(int32_t hop);
  void NameArrived(uint32_t node, const std::string& name);
  std::string RowText(int32_t hop) const;
  void StopProbing();
  void FinishWhenDone();
  void Finish();

  Pinger& pinger_;
  std::string target_;
  int32_t maxHops_;
  TraceRowSink& rows_;
  Finished finished_;
  uint32_t destination_ = 0;
  std::optional<TracePlan> plan_;
  EchoChannel* channel_ = nullptr;
  std::vector<int32_t> shown_;
  // Every address asked once; its name once the answer is in.
  std::map<uint32_t, std::optional<std::string>> names_;
  int namesWaited_ = 0;
  bool failed_ = false;
  // Work of the trace that could not be done, and why: handed on when it
  // ends.
  std::optional<ProbeFailure> failure_;
  bool done_ = false;
};

}  // namespace kv::probe
