#pragma once
// A main window with its connection monitor over fake services, and capture
// files written into a temporary directory that stands for "TEMP".

#include <gtest/gtest.h>

#include <QColor>
#include <QString>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "monitor/ConnectionMonitor.h"
#include "monitor/MainWindowState.h"
#include "monitor/ProgramValues.h"
#include "probe/Pinger.h"
#include "support/CaptureLines.h"
#include "support/FakeCaptureRunner.h"
#include "support/FakeEchoService.h"
#include "support/FakeNameService.h"
#include "support/FakeProcessTable.h"
#include "support/RecordingMessageBox.h"
#include "support/RecordingUrlOpener.h"
#include "support/TempDir.h"
#include "ui/Form1.h"

namespace kv::test {

// The back colours of the twelve verdict controls, in a fixed order.
std::vector<QColor> VerdictColours(const ui::Form1& form);
// What VerdictColours reads after a verdict was painted.
std::vector<QColor> ExpectedColours(core::Verdict verdict);

std::vector<std::string> Rows(const class QListWidget* list);

// Records like RecordingMessageBox, then runs onShow while the box would be
// up, the way a modal box keeps handling window events.
class ModalMessageBox : public RecordingMessageBox {
 public:
  void Show(const std::string& text, const std::string& title,
            platform::MessageIcon icon) override {
    RecordingMessageBox::Show(text, title, icon);
    if (onShow) onShow();
  }
  std::function<void()> onShow;
};

class MonitorTest : public ::testing::Test {
 protected:
  static constexpr const char* kReferenceHost = "reference.test";
  static constexpr const char* kHomePage = "http://home.test";
  static constexpr uint32_t kOwnProcessId = 77;
  static constexpr uint32_t kReferenceAddress = 0x0100000Au;  // 10.0.0.1

  MonitorTest();
  ~MonitorTest() override;

  void SetOnline(bool online);
  // Runs action (a load step, a pass) and waits until the probe of the
  // reference host it started has answered; false when none answered.
  bool AwaitOnlineProbe(monitor::ConnectionMonitor& which, const std::function<void()>& action);
  // Writes the capture file (each line ended by CR LF) where the monitor reads
  // it, in place and readable by its owner alone, as the helper leaves it.
  void WriteCapture(const std::vector<std::string>& lines);
  void WriteRaw(const std::string& bytes);

  // Lists 1 to 4 row by row: name, identifier, endpoint, path.
  std::vector<std::vector<std::string>> Listed() const;

  TempDir dir{"kv monitor"};
  std::optional<std::string> savedTemp;
  ui::Form1 form;
  monitor::MainWindowState state;
  monitor::ProgramValues values;
  FakeCaptureRunner captures;
  FakeProcessTable processes;
  RecordingUrlOpener urls;
  ModalMessageBox messages;
  FakeEchoService echo;
  FakeNameService names;
  probe::Pinger pinger{echo, names};
  monitor::ConnectionMonitor monitor{
      form,     state,     values,
      captures, processes, urls,
      messages, pinger,    {kReferenceHost, kHomePage, kOwnProcessId, /*recheck*/ 0}};
};

}  // namespace kv::test
