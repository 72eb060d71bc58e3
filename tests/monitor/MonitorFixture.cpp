/*
 * Helpers and the MonitorTest fixture that the monitor tests share. The free functions read the
 * back colours of the twelve verdict controls, build the colours a painted verdict should give in
 * that same order, and turn a list widget into its item texts. The fixture points "TEMP" at its
 * temporary directory and the capture path at a file there, restoring "TEMP" when it ends. It also
 * makes the reference host answer or not, writes capture files, and waits for the monitor's online
 * probe. Listed joins the four lists into one row per entry.
 */
#include "MonitorFixture.h"

#include <sys/stat.h>

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>

#include "core/SuspiciousPrograms.h"
#include "support/Controls.h"
#include "support/EventLoop.h"
#include "ui/Colors.h"
#include "ui/FindControl.h"

using kv::ui::FindControl;

namespace kv::test {
std::vector<QColor> VerdictColours(const ui::Form1& form) {
  return {ui::BackColor(FindControl<QLabel>(form, kVerdictBlock)),
          ui::BackColor(&form),
          ui::BackColor(FindControl<QGroupBox>(form, kVerdictFrame)),
          ui::BackColor(FindControl<QLabel>(form, kHiddenLocaliseLink)),
          ui::BackColor(FindControl<QLabel>(form, kAlertsCaption)),
          ui::BackColor(FindControl<QLabel>(form, kProgramCaption)),
          ui::BackColor(FindControl<QLabel>(form, kRemoteCaption)),
          ui::BackColor(FindControl<QLabel>(form, kPathCaption)),
          ui::BackColor(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)),
          ui::BackColor(FindControl<QGroupBox>(form, kMessageFrame)),
          ui::BackColor(FindControl<QGroupBox>(form, kTestResultFrame)),
          ui::BackColor(FindControl<QLabel>(form, kAlertPeak))};
}

// Each entry holds the verdict block's colour, then the window and grey frame colour, then the
// colour of the nine others; at throws for a verdict the map lacks.
std::vector<QColor> ExpectedColours(core::Verdict verdict) {
  // The verdict block, then the window and the grey frame, then the nine others.
  static const std::map<core::Verdict, std::vector<uint32_t>> kPalette = {
      {core::Verdict::Green, {0x80FF80, 0x00C000, 0xC0FFC0}},
      {core::Verdict::Yellow, {0x80FFFF, 0x00C0C0, 0xC0FFFF}},
      {core::Verdict::Red, {0x8080FF, 0x0000C0, 0xC0C0FF}},
      {core::Verdict::Neutral, {0x8000000F, 0x8000000F, 0x8000000F}},
  };
  const auto& colours = kPalette.at(verdict);
  // For Yellow this gives 0x80FFFF, then 0x00C0C0 twice, then nine of 0xC0FFFF: twelve colours,
  // matching the order VerdictColours reads.
  std::vector<QColor> expected = {ui::ColorFromDesign(colours[0]), ui::ColorFromDesign(colours[1]),
                                  ui::ColorFromDesign(colours[1])};
  expected.insert(expected.end(), 9, ui::ColorFromDesign(colours[2]));
  return expected;
}

std::vector<std::string> Rows(const QListWidget* list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdString());
  return rows;
}

MonitorTest::MonitorTest() {
  // The old value is kept, or its absence is noted, so the destructor can put it back or unset it.
  if (const char* temp = std::getenv("TEMP")) savedTemp = temp;
  setenv("TEMP", dir.path().c_str(), 1);
  state.CapturePath = QString::fromStdString(dir.File("list.txt"));
  state.Online = true;
  // The fake capture runner is given the fake process table's rows.
  captures.holders = &processes.rows;
  // The reference host resolves to kReferenceAddress, so SetOnline decides whether it answers by
  // adding or removing an echo reply for that address.
  names.forward[kReferenceHost] = kReferenceAddress;
}

MonitorTest::~MonitorTest() {
  if (savedTemp) {
    setenv("TEMP", savedTemp->c_str(), 1);
  } else {
    unsetenv("TEMP");
  }
}

void MonitorTest::SetOnline(bool online) {
  if (online) {
    echo.byAddress[kReferenceAddress] =
        FakeEchoService::Reply(kReferenceAddress, platform::kEchoSuccess, 12);
  } else {
    echo.byAddress.erase(kReferenceAddress);
  }
}

bool MonitorTest::AwaitOnlineProbe(monitor::ConnectionMonitor& which,
                                   const std::function<void()>& action) {
  int probed = 0;
  // Connected before action runs, so a signal emitted during action is still counted; it is
  // disconnected afterwards, so the lambda, which holds a reference to the local probed, is not
  // called after this returns.
  const auto connection =
      QObject::connect(&which, &monitor::ConnectionMonitor::OnlineProbed, [&] { ++probed; });
  action();
  // False when no probe was reported before RunEventsUntil gave up.
  const bool answered = RunEventsUntil([&] { return probed > 0; });
  QObject::disconnect(connection);
  return answered;
}

void MonitorTest::WriteCapture(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  WriteRaw(text);
}

void MonitorTest::WriteRaw(const std::string& bytes) {
  const std::string path = state.CapturePath.toStdString();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  chmod(path.c_str(), 0600);
}

std::vector<std::vector<std::string>> MonitorTest::Listed() const {
  const std::vector<std::vector<std::string>> lists = {
      Rows(FindControl<QListWidget>(form, kProgramList)),
      Rows(FindControl<QListWidget>(form, kProcessIdList)),
      Rows(FindControl<QListWidget>(form, kRemoteList)),
      Rows(FindControl<QListWidget>(form, kPathList))};
  // If any list's length differs from the first, the lists cannot be read row by row, so an empty
  // result is returned after the failure is recorded.
  for (const auto& list : lists) {
    EXPECT_EQ(list.size(), lists[0].size()) << "the four lists are out of step";
    if (list.size() != lists[0].size()) return {};
  }
  std::vector<std::vector<std::string>> rows;
  // Row i takes item i from each list; for example, two entries give two rows of four cells each.
  for (size_t i = 0; i < lists[0].size(); ++i) {
    rows.push_back({lists[0][i], lists[1][i], lists[2][i], lists[3][i]});
  }
  return rows;
}

}  // namespace kv::test
