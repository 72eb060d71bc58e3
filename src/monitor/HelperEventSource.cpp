// The events helper as a child process. It ends when its standard input
// does: this program holds the other end, so the helper never outlives it,
// even when this program is killed. Its output is read strictly: the first
// line out of place stops it, and the reason is told.

#include <QProcess>
#include <QString>

#include "monitor/EventSource.h"
#include "monitor/HelperErrors.h"
#include "platform/KernelEvents.h"

namespace kv::monitor {
namespace {

class FailingEventSource : public EventSource {
 public:
  explicit FailingEventSource(std::string reason) : reason_(std::move(reason)) {}
  void Start(Events, Failed failed) override { failed(reason_); }
  bool Following() const override { return false; }

 private:
  std::string reason_;
};

class HelperEventSource : public EventSource {
 public:
  explicit HelperEventSource(std::string helperPath) : helperPath_(std::move(helperPath)) {
    process_.setProgram(QString::fromStdString(helperPath_));
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { Read(); });
    QObject::connect(&process_, &QProcess::finished, [this](int code, QProcess::ExitStatus) {
      Read();
      Fail(Ended(code));
    });
    QObject::connect(&process_, &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
      if (error == QProcess::FailedToStart) {
        Fail("cannot start " + helperPath_ + ": " + process_.errorString().toStdString());
      }
    });
  }

  ~HelperEventSource() override {
    failed_ = nullptr;
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(500)) {
      process_.kill();
      process_.waitForFinished(1000);
    }
  }

  void Start(Events events, Failed failed) override {
    events_ = std::move(events);
    failed_ = std::move(failed);
    process_.start(QIODevice::ReadWrite);
  }

  bool Following() const override { return failed_ && reader_.Started(); }

  // The helper writes what it holds back when a line comes on its input.
  void AskForHeldEvents() override {
    if (Following()) process_.write("\n", 1);
  }

 private:
  void Read() {
    if (!failed_) return;
    const QByteArray data = process_.readAllStandardOutput();
    std::vector<core::KernelEvent> events;
    std::string error;
    const bool good = reader_.Feed(
        std::string_view(data.constData(), static_cast<size_t>(data.size())), &events, &error);
    if (!events.empty()) events_(std::move(events));
    if (!good) {
      Fail("the events helper's report cannot be read: " + error);
      process_.kill();
    }
  }

  std::string Ended(int code) {
    const std::string errors = HelperErrors(process_);
    if (!errors.empty()) return errors;
    return "the events helper ended (status " + std::to_string(code) + ")";
  }

  void Fail(const std::string& reason) {
    Failed failed = std::move(failed_);
    failed_ = nullptr;
    if (failed) failed(reason);
  }

  std::string helperPath_;
  QProcess process_;
  core::KernelEventReader reader_;
  Events events_;
  Failed failed_;
};

}  // namespace

std::unique_ptr<EventSource> MakeKernelEventSource() {
  if (auto reason = platform::KernelEventsUnavailable()) {
    return std::make_unique<FailingEventSource>(*reason);
  }
  return MakeHelperEventSource(platform::EventsHelperPath());
}

std::unique_ptr<EventSource> MakeHelperEventSource(const std::string& helperPath) {
  return std::make_unique<HelperEventSource>(helperPath);
}

}  // namespace kv::monitor
