// Connections too short for the once-a-second look at the connection table:
// the kernel tells of each one as it is made, and the next check lists those
// that ended unseen.

#include "monitor/ConnectionMonitor.h"
#include "monitor/EventSource.h"
#include "ui/Form1.h"

namespace kv::monitor {

void ConnectionMonitor::FollowKernelEvents(EventSource& source) {
  eventSource_ = &source;
  source.Start(
      [this](std::vector<core::KernelEvent>&& events) {
        for (core::KernelEvent& event : events) events_.Take(std::move(event));
      },
      [this](const std::string& reason) {
        // The checks go on with the table alone; the user must know what
        // they cannot see.
        Tell(QStringLiteral("Short connections are not seen: ") + QString::fromStdString(reason));
      });
}

void ConnectionMonitor::AskForEvents() {
  if (eventSource_ != nullptr) eventSource_->AskForHeldEvents();
}

void ConnectionMonitor::ShowEventLosses(const core::EventBacklog& backlog) {
  QStringList said;
  if (backlog.lostTotal > lostTold_) {
    said << QString::number(backlog.lostTotal - lostTold_) +
                QStringLiteral(" connection event(s) lost: the kernel had no room for them");
    lostTold_ = backlog.lostTotal;
  }
  if (backlog.dropped > 0) {
    said << QString::number(backlog.dropped) +
                QStringLiteral(" short connection(s) not listed: too many since the last check");
  }
  for (const QString& notice : said) Tell(notice);
}

}  // namespace kv::monitor
