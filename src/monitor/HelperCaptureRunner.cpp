// The capture helper as a child process: its exit status and its report come
// back through the event loop. The helper reports on its standard output what
// it captured; the pass reads it strictly, and a clean exit without a whole
// report is no capture.

#include <QProcess>
#include <QString>

#include "core/CaptureReport.h"
#include "monitor/CaptureRunner.h"
#include "monitor/HelperErrors.h"

namespace kv::monitor {
namespace {

class HelperCaptureRunner : public CaptureRunner {
 public:
  explicit HelperCaptureRunner(std::string helperPath) : helperPath_(std::move(helperPath)) {
    process_.setProgram(QString::fromStdString(helperPath_));
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    QObject::connect(&process_, &QProcess::finished,
                     [this](int code, QProcess::ExitStatus status) { OnFinished(code, status); });
    QObject::connect(&process_, &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
      if (error == QProcess::FailedToStart) {
        Finish({false,
                {},
                "cannot start " + helperPath_ + ": " + process_.errorString().toStdString()});
      }
    });
  }

  ~HelperCaptureRunner() override {
    done_ = nullptr;
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(1000);
    }
  }

  void Start(const std::string& path, Done done) override {
    if (Running()) return;
    done_ = std::move(done);
    process_.setArguments({QString::fromStdString(path)});
    process_.start(QIODevice::ReadOnly);
  }

  bool Running() const override { return static_cast<bool>(done_); }

  void Abandon() override {
    if (!Running()) return;
    abandoned_ = true;
    process_.kill();
  }

 private:
  void OnFinished(int code, QProcess::ExitStatus status) {
    std::string output = process_.readAllStandardOutput().toStdString();
    const std::string error = HelperErrors(process_);
    if (abandoned_) {
      abandoned_ = false;
      Finish({false, {}, "the capture helper did not finish in time and was stopped"});
    } else if (status != QProcess::NormalExit) {
      Finish({false, {}, "the capture helper stopped abnormally"});
    } else if (code != 0) {
      Finish({false,
              {},
              error.empty() ? "the capture helper failed (status " + std::to_string(code) + ")"
                            : error});
    } else {
      // Read by the pass, off the window's thread.
      Finish({true, nullptr, {}, std::make_shared<const std::string>(std::move(output))});
    }
  }

  void Finish(const core::CaptureOutcome& outcome) {
    Done done = std::move(done_);
    done_ = nullptr;
    if (done) done(outcome);
  }

  std::string helperPath_;
  QProcess process_;
  Done done_;
  bool abandoned_ = false;
};

}  // namespace

std::unique_ptr<CaptureRunner> MakeHelperCaptureRunner(const std::string& helperPath) {
  return std::make_unique<HelperCaptureRunner>(helperPath);
}

}  // namespace kv::monitor
