// Verification speed as the user meets it: one pass of the connection
// monitor in the shown main window, from the capture file to the verdict,
// with the window's events handled until it is idle again (the lists laid
// out and painted), over synthetic captures of 1,000, 10,000 and about 20,000
// external established connections held by 100, 1,000 and 2,000 processes,
// beside `ss -tanp` listing a machine that holds as many real loopback
// connections. Then the cost of one watch tick at 10,000 connections (the
// real capture helper, then the pass) beside `ss -tanp`, which a watcher
// would run once a second instead.
//
// Only the process table is synthetic, of the size the capture names. Each
// figure is the median of several runs, ours and the reference alternately.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "LoopbackConnections.h"
#include "core/SuspiciousPrograms.h"
#include "monitor/ConnectionMonitor.h"
#include "monitor/MainWindowState.h"
#include "monitor/ProgramValues.h"
#include "platform/CaptureFormat.h"
#include "platform/EchoService.h"
#include "platform/Files.h"
#include "platform/NameService.h"
#include "platform/ProcessTable.h"
#include "platform/UrlOpener.h"
#include "probe/Pinger.h"
#include "support/Controls.h"
#include "support/FakeCaptureRunner.h"
#include "ui/FindControl.h"
#include "ui/Form1.h"
#include "ui/QtMessageBox.h"

using kv::ui::FindControl;
using namespace kv::test::controls;

namespace {

using kv::bench::Clock;
using kv::bench::Median;
using kv::bench::Milliseconds;
constexpr int kRuns = 9;
// About 20,000: each connection takes a descriptor in this process and one in
// its child, and machines often cap a process at 20,000.
constexpr size_t kLargest = 19500;

// processes programs named prog<n>, identifiers from 1000 up.
class SyntheticProcessTable : public kv::platform::ProcessTable {
 public:
  explicit SyntheticProcessTable(size_t processes) {
    for (size_t n = 0; n < processes; ++n) {
      const std::string name = "prog" + std::to_string(n);
      rows_.push_back(
          {name, "/usr/lib/" + name + "/" + name, static_cast<uint32_t>(1000 + n), 1000 + n});
    }
  }
  kv::platform::Status ListProcesses(std::vector<kv::platform::ProcessRow>* rows) override {
    *rows = rows_;
    return {};
  }

 private:
  std::vector<kv::platform::ProcessRow> rows_;
};

// connections external established rows, spread over processes owners.
std::string SyntheticCapture(size_t connections, size_t processes) {
  std::vector<kv::platform::SocketRow> rows;
  for (size_t i = 0; i < connections; ++i) {
    kv::platform::SocketRow row;
    row.state = kv::platform::TcpState::Established;
    row.local.bytes = {10, 0, 0, 2};
    row.local.port = static_cast<uint16_t>(20000 + i % 40000);
    row.remote.bytes = {203, 0, static_cast<uint8_t>(113 + i / 65536 % 8),
                        static_cast<uint8_t>(i / 256 % 256)};
    row.remote.port = static_cast<uint16_t>(1 + i % 256);
    row.processId = static_cast<uint32_t>(1000 + i % processes);
    rows.push_back(row);
  }
  return kv::platform::FormatCapture(rows);
}

double TimeSs(const std::string& ss) { return kv::bench::TimeProgram({ss, "-tanp"}, "/dev/null"); }

// Handles the window's events until none is left: the lists' delayed
// layout, then a paint of the whole window, as the screen would get it.
void Settle(QWidget& window) {
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  window.repaint();
}

struct Figures {
  double pass = 0;    // a watch tick's pass, window shown, events handled
  double ss = 0;      // ss -tanp over as many real connections
  double helper = 0;  // the real capture helper over those connections
};

// Median figures for one size; negative on failure.
Figures Compare(size_t connections, size_t processes, const std::string& directory,
                const std::string& ss) {
  Figures failed{-1, -1, -1};
  const std::string capturePath = directory + "/list.txt";
  if (const auto written =
          kv::platform::WriteFileAtomically(capturePath, SyntheticCapture(connections, processes));
      !written) {
    fprintf(stderr, "capture: %s\n", written.text().c_str());
    return failed;
  }
  kv::bench::LoopbackConnections table;
  if (!table.ok() || !table.GrowTo(connections)) {
    perror("loopback connections");
    return failed;
  }

  kv::ui::Form1 form;
  kv::monitor::MainWindowState state;
  kv::monitor::ProgramValues values;
  // The synthetic capture stands for the one the helper wrote.
  kv::test::FakeCaptureRunner captures;
  auto urls = kv::platform::MakeUrlOpener();
  auto echo = kv::platform::MakeEchoService(KV_BINARY_DIR "/vantrel-ping");
  auto names = kv::platform::MakeNameService();
  kv::ui::QtMessageBox messages;
  kv::probe::Pinger pinger(*echo, *names);
  SyntheticProcessTable processTable(processes);
  kv::monitor::ConnectionMonitor monitor(form, state, values, captures, processTable, *urls,
                                         messages, pinger, {"", "", 0});
  state.CapturePath = QString::fromStdString(capturePath);
  state.Online = true;        // no echo test inside the timed pass
  form.SetWidthTwips(10820);  // the wide view: all four lists on screen
  form.show();
  Settle(form);

  const std::string helper = std::string(KV_BINARY_DIR) + "/vantrel-netstat";
  const std::string helperOutput = directory + "/helper.txt";
  std::vector<double> passes;
  std::vector<double> listings;
  std::vector<double> helpers;
  TimeSs(ss);  // every program into the caches first
  kv::bench::TimeProgram({helper, helperOutput}, "/dev/null");
  for (int run = 0; run <= kRuns; ++run) {
    const auto start = Clock::now();
    monitor.WatchTick();  // the lists emptied, a capture, the pass
    Settle(form);
    const double pass = Milliseconds(Clock::now() - start);
    if (FindControl<QListWidget>(form, kRemoteList)->count() != static_cast<int>(connections) ||
        state.AlertCount != static_cast<int16_t>(std::min<size_t>(connections, 32767))) {
      fprintf(stderr, "the pass listed %d of %zu connections\n",
              FindControl<QListWidget>(form, kRemoteList)->count(), connections);
      return failed;
    }
    const double listing = TimeSs(ss);
    const double capture = kv::bench::TimeProgram({helper, helperOutput}, "/dev/null");
    if (listing < 0 || capture < 0) {
      fprintf(stderr, "%s failed\n", listing < 0 ? "ss -tanp" : "vantrel-netstat");
      return failed;
    }
    if (run > 0) {  // the first pass warms the window's lists up
      passes.push_back(pass);
      listings.push_back(listing);
      helpers.push_back(capture);
    }
  }
  unlink(capturePath.c_str());
  unlink(helperOutput.c_str());
  const Figures figures{Median(passes), Median(listings), Median(helpers)};
  printf(
      "%6zu connections, %5zu processes: verification pass (window shown) %8.2f ms   "
      "ss -tanp > /dev/null %8.2f ms   ratio %.2f\n",
      connections, processes, figures.pass, figures.ss, figures.pass / figures.ss);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  const std::string ss = kv::bench::FindSs();
  if (ss.empty()) {
    fprintf(stderr, "ss (iproute2) is not installed: nothing to compare with\n");
    return 1;
  }
  // One end of every loopback connection is held by this process, the other
  // by its child, which inherits the limit.
  if (!kv::bench::RaiseDescriptorLimit(kLargest + 256)) {
    perror("setrlimit RLIMIT_NOFILE");
    return 1;
  }
  char directory[] = "/tmp/kv-verify-bench.XXXXXX";
  if (mkdtemp(directory) == nullptr) {
    perror("mkdtemp");
    return 1;
  }

  const Figures small = Compare(1000, 100, directory, ss);
  const Figures large = small.pass < 0 ? small : Compare(10000, 1000, directory, ss);
  const Figures huge = large.pass < 0 ? large : Compare(kLargest, 2000, directory, ss);
  rmdir(directory);
  if (small.pass < 0 || large.pass < 0 || huge.pass < 0) return 1;

  // One watch tick at 10,000 connections: the capture helper, then the pass.
  // A user who watched with ss instead would run it once a second too.
  const double tick = large.helper + large.pass;
  printf(
      "watch tick at 10,000 connections: capture helper %.2f ms + pass %.2f ms = %.2f ms   "
      "ss -tanp %.2f ms   ratio %.2f\n",
      large.helper, large.pass, tick, large.ss, tick / large.ss);

  // Ten times the rows should cost at most ten times as much; more would
  // mean work that grows faster than the table (a relayout of every row at
  // every batch, say).
  const double growth = large.pass / small.pass;
  printf("growth from 1,000 to 10,000 connections: x%.1f (linear: x10)\n", growth);
  printf("growth from 10,000 to %zu connections: x%.1f (linear: x%.2f)\n", kLargest,
         huge.pass / large.pass, kLargest / 10000.0);
  if (growth > 10) {
    fprintf(stderr, "the pass grows faster than the table\n");
    return 1;
  }
  return 0;
}
