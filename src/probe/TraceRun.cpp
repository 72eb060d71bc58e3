#include "probe/TraceRun.h"

#include <QPointer>

#include "core/Ipv4Text.h"
#include "probe/EchoChannel.h"
#include "probe/Pinger.h"
#include "probe/TraceRow.h"

namespace kv::probe {

TraceRun::TraceRun(Pinger& pinger, std::string target, int32_t maxHops, TraceRowSink& rows,
                   Finished finished, QObject* parent)
    : QObject(parent),
      pinger_(pinger),
      target_(std::move(target)),
      maxHops_(maxHops),
      rows_(rows),
      finished_(std::move(finished)) {}

TraceRun::~TraceRun() = default;

void TraceRun::Start() {
  rows_.TraceStarted();
  if (maxHops_ <= 0) {
    // Still from the event loop, as every other end of a trace.
    QMetaObject::invokeMethod(this, &TraceRun::Finish, Qt::QueuedConnection);
    return;
  }
  // The target is resolved once: every hop goes to the same address.
  const platform::Status resolving =
      pinger_.ResolveHost(target_, this, [this](uint32_t destination) { Begin(destination); });
  if (!resolving) Fail(resolving);
}

void TraceRun::Begin(uint32_t destination) {
  destination_ = destination;
  plan_.emplace(destination, maxHops_);
  channel_ = new EchoChannel(pinger_.Echo(), this);
  if (const platform::Status& started = channel_->Started(); !started) {
    Fail(started);
    return;
  }
  SendDue();
}

void TraceRun::Fail(const platform::Status& why) {
  failed_ = true;
  failure_ = ProbeFailure{false, "trace the route to " + target_, why};
  StopProbing();
  // Still from the event loop, as every other end of a trace: Begin may run
  // from Start.
  QMetaObject::invokeMethod(this, &TraceRun::Finish, Qt::QueuedConnection);
}

void TraceRun::SendDue() {
  for (const int32_t hop : plan_->HopsToSend()) {
    pinger_.ProbeHop(
        *channel_, destination_, hop,
        [this, hop](const HopResult& result, const std::optional<ProbeFailure>& failure) {
          Heard(hop, result, failure);
        });
  }
}

void TraceRun::Heard(int32_t hop, const HopResult& result,
                     const std::optional<ProbeFailure>& failure) {
  if (failed_ || plan_->Finished()) return;
  if (failure) {
    // Every other request says the same: handed on once, and no row.
    failed_ = true;
    failure_ = failure;
    StopProbing();
    Finish();
    return;
  }
  plan_->Record(hop, result);
  for (const int32_t shown : plan_->TakeShowable()) ShowRow(shown);
  if (plan_->Finished()) {
    StopProbing();  // the requests still out are of no use now
    FinishWhenDone();
    return;
  }
  SendDue();
}

void TraceRun::ShowRow(int32_t hop) {
  shown_.push_back(hop);
  rows_.RowAdded(RowText(hop));
  const uint32_t node = plan_->ResultOf(hop).node;
  if (node == 0 || names_.count(node) != 0) return;
  names_[node] = std::nullopt;
  const platform::Status asked = pinger_.LookupHostName(
      node, this, [this, node](const std::string& name) { NameArrived(node, name); });
  // The row keeps its address without a name; the trace hands back why at
  // its end.
  if (!asked && !failure_)
    failure_ = ProbeFailure{false, "look up the names of the routers", asked};
  if (asked) ++namesWaited_;
}

void TraceRun::NameArrived(uint32_t node, const std::string& name) {
  names_[node] = name;
  --namesWaited_;
  if (!name.empty()) {
    for (const int32_t hop : shown_) {
      if (plan_->ResultOf(hop).node == node) rows_.RowChanged(hop - 1, RowText(hop));
    }
  }
  FinishWhenDone();
}

std::string TraceRun::RowText(int32_t hop) const {
  const HopResult& result = plan_->ResultOf(hop);
  std::string address;
  std::string name;
  if (result.node != 0) {
    address = core::Ipv4Text(result.node);
    const auto known = names_.find(result.node);
    if (known != names_.end() && known->second) name = *known->second;
  }
  return BuildTraceRow(hop, ReadingOf(result.outcome).timeText, address, name);
}

void TraceRun::StopProbing() {
  delete channel_;
  channel_ = nullptr;
}

void TraceRun::FinishWhenDone() {
  if (plan_ && plan_->Finished() && namesWaited_ == 0) Finish();
}

void TraceRun::Finish() {
  if (done_) return;
  done_ = true;
  const QPointer<TraceRun> alive(this);
  // Kept here: the caller may tell the user and wait for them, and the
  // trace may be stopped (destroyed) meanwhile.
  const Finished finished = std::move(finished_);
  const std::optional<ProbeFailure> failure = failure_;
  finished(failure);
  if (!alive.isNull()) deleteLater();
}

}  // namespace kv::probe
