// Captures that fail, as bad luck makes them fail: a TEMP on a file system
// that fills up, a user whose process limit does not let the helper start,
// and a FIFO swapped in at the capture's name. The window never keeps the
// verdict of an earlier capture: it shows "no data" with the reason while the
// failure lasts, paints no colour, and comes back by itself once a capture
// can be taken again. It never stops answering.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "TrustFixture.h"
#include "UserGestures.h"
#include "XServer.h"
#include "core/Verdict.h"
#include "support/Controls.h"
#include "ui/FindControl.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 15000;

using FailedCapture = TrustTest;

// Watches the window for three watch ticks: nothing listed, "no data" in
// view all along, no colour but the neutral one.
void ExpectNoDataForThreeTicks(LiveApplication& live) {
  ui::Form1& form = live.Main();
  const PaintWatch watch(&form);
  int ticks = 0;
  const QMetaObject::Connection counting =
      QObject::connect(FindControl<QTimer>(form, kWatchTimer), &QTimer::timeout, [&] { ++ticks; });
  bool shown = true;
  const bool ticked = WaitUntil(
      [&] {
        shown = shown && live.App().Monitor().ShowsNoData() &&
                FindControl<QListWidget>(form, kProgramList)->count() == 0 &&
                FindControl<QListWidget>(form, kRemoteList)->count() == 0;
        return ticks >= 3;
      },
      kWaitMs);
  QObject::disconnect(counting);
  EXPECT_TRUE(ticked);
  EXPECT_TRUE(shown) << "listed: " << testing::PrintToString(Listed(form));
  EXPECT_EQ(Colour(&form), Design(core::kButtonFaceColor));
  for (const uint32_t verdict : {kWindowGreen, kWindowYellow, kWindowRed}) {
    EXPECT_FALSE(watch.EverPainted(verdict)) << std::hex << verdict;
  }
}

TEST_F(FailedCapture, ATempThatFillsUpIsNoDataUntilThereIsRoomAgain) {
  TempDir mountPoint("kv small fs");
  const std::string putty = ProgramNamed("putty.exe");
  const bool ran = InClient([&] {
    // A small file system as TEMP, in the client's own mount namespace: the
    // rest of the machine never sees it.
    if (mount("tmpfs", mountPoint.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
              "size=64k,mode=0700") != 0) {
      GTEST_SKIP() << "cannot mount a small file system: " << strerror(errno);
    }
    struct Unmount {
      std::string path;
      ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } const unmount{mountPoint.path()};
    const ScopedEnvironment variable("TEMP", mountPoint.path().c_str());
    LiveApplication live;
    ui::Form1& form = live.Main();
    live.App().Start();
    Click(FindControl<QPushButton>(form, kWatchButton));
    ASSERT_TRUE(WaitUntil([&] { return Colour(&form) == Design(kWindowGreen); }, kWaitMs));

    // The file system fills up; then putty.exe connects.
    const std::string filler = mountPoint.path() + "/filler";
    {
      std::ofstream out(filler, std::ios::binary);
      const std::string block(4096, 'x');
      while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
      }
    }
    ASSERT_GT(StartConnected(putty), 0) << net_.error();
    monitor::ConnectionMonitor& monitor = live.App().Monitor();
    ASSERT_TRUE(WaitUntil([&] { return monitor.ShowsNoData(); }, kWaitMs))
        << "listed: " << testing::PrintToString(Listed(form));
    const std::string reason = form.NoDataText().toStdString();
    EXPECT_NE(reason.find(strerror(ENOSPC)), std::string::npos) << reason;
    EXPECT_NE(reason.find(mountPoint.path()), std::string::npos) << reason;
    ExpectNoDataForThreeTicks(live);
    EXPECT_TRUE(live.messages.shown.empty());

    // Room again: the verdict comes back by itself.
    fs::remove(filler);
    ASSERT_TRUE(WaitUntil([&] { return !live.messages.shown.empty(); }, kWaitMs))
        << "no warning; no data: " << form.NoDataText().toStdString();
    EXPECT_EQ(Colour(&form), Design(kWindowRed));
    EXPECT_FALSE(monitor.ShowsNoData());
    EXPECT_EQ(Listed(form).back()[0], "putty.exe");
  });
  EXPECT_TRUE(ran) << net_.error();
}

TEST_F(FailedCapture, AHelperThatCannotStartIsNoDataUntilItCan) {
  // Root may always start processes: the limit holds only for a user.
  std::string why;
  if (!TestUser::Available(&why)) GTEST_SKIP() << why;
  const TestUser user;
  ASSERT_TRUE(user.ok()) << user.error();
  const pid_t client = StartConnected(ProgramNamed("kvclient"), &user);
  ASSERT_GT(client, 0) << net_.error();

  const bool ran = RunApplication({.user = &user}, [&](LiveApplication& live) {
    ui::Form1& form = live.Main();
    Click(FindControl<QPushButton>(form, kWatchButton));
    ASSERT_TRUE(WaitUntil(
        [&] {
          return Rows(FindControl<QListWidget>(form, kProgramList)) ==
                 std::vector<std::string>{"kvclient"};
        },
        kWaitMs))
        << "listed: " << testing::PrintToString(Listed(form));
    EXPECT_EQ(Colour(&form), Design(kWindowYellow));

    // No process more for this user; then the client ends.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NPROC, &limit), 0);
    struct Restore {
      rlimit limit;
      ~Restore() { setrlimit(RLIMIT_NPROC, &limit); }
    } const restore{limit};
    const rlimit none{0, limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NPROC, &none), 0);
    net_.Stop(client);
    monitor::ConnectionMonitor& monitor = live.App().Monitor();
    ASSERT_TRUE(WaitUntil([&] { return monitor.ShowsNoData(); }, kWaitMs))
        << "listed: " << testing::PrintToString(Listed(form));
    EXPECT_NE(form.NoDataText().toStdString().find("cannot start"), std::string::npos)
        << form.NoDataText().toStdString();
    ExpectNoDataForThreeTicks(live);

    // The helper starts again: nothing is connected any more.
    ASSERT_EQ(setrlimit(RLIMIT_NPROC, &limit), 0);
    EXPECT_TRUE(WaitUntil([&] { return Colour(&form) == Design(kWindowGreen); }, kWaitMs));
    EXPECT_FALSE(monitor.ShowsNoData());
    EXPECT_TRUE(Listed(form).empty());
    Click(FindControl<QPushButton>(form, kWatchButton));
  });
  EXPECT_TRUE(ran) << net_.error();
}

// The built program as a user meets it, with a stand-in for its capture
// helper that writes a capture and reports it as the real one does, then
// swaps a FIFO in at the capture's name, as someone racing the program's
// check and open would. A FIFO with no writer would hold the window's thread
// in open() until someone wrote to it.
constexpr const char* kFifoSwappingHelper = R"(#!/bin/sh
set -e
printf '\r\nActive Connections\r\n\r\n  TCP    10.0.0.2:49200         203.0.113.5:443        ESTABLISHED     1\r\n' > "$1.new"
chmod 600 "$1.new"
mv -f "$1.new" "$1"
written=$(stat -c '%d %i' "$1")
rm -f "$1"
mkfifo -m 600 "$1"
echo run >> "$1.runs"
echo "written $written"
)";

TEST(StandInHelper, AFifoAtTheCaptureNameIsNoDataAndTheWindowStillAnswers) {
  XServer x;
  if (!x.Available()) GTEST_SKIP() << x.SkipReason();
  TempDir programs("kv stand-in");
  TempDir temp("kv fifo temp");
  // The program finds its helper beside itself.
  const std::string program = programs.File("vantrel");
  fs::copy_file(KV_BINARY_DIR "/vantrel", program);
  // The echo helper too: without a way of sending echo requests the program
  // would open with a box saying so.
  fs::copy_file(KV_BINARY_DIR "/vantrel-ping", programs.File("vantrel-ping"));
  std::ofstream(programs.File("vantrel-netstat")) << kFifoSwappingHelper;
  fs::permissions(programs.File("vantrel-netstat"), fs::perms::owner_all);
  const pid_t running = Spawn(program, {},
                              {"DISPLAY=" + x.Display(), "TEMP=" + temp.path(),
                               "KV_REFERENCE_HOST=0.0.0.0", "QT_QPA_PLATFORM=xcb"});
  ASSERT_GT(running, 0);
  struct Reap {
    pid_t id;
    ~Reap() {
      if (!WaitForExit(id, 0)) {
        kill(id, SIGKILL);
        WaitForExit(id, 5000);
      }
    }
  } const reap{running};

  const MainWindow window = FindMainWindow(x, 20000);
  ASSERT_FALSE(window.id.empty()) << "no window captioned \"KV 3.3.1\" appeared";
  x.Click(window.id, window.At(15 + 217), window.At(915 + 180));  // "ON"
  // The helper runs at start-up, for "ON", and at the next watch tick, which
  // comes only once the pass over the FIFO of the run before is over.
  const auto helperRuns = [&] {
    const std::string runs = ReadWholeFile(temp.File("list.txt.runs"));
    return std::count(runs.begin(), runs.end(), '\n');
  };
  for (int i = 0; i < 200 && helperRuns() < 3; ++i) usleep(50000);
  ASSERT_GE(helperRuns(), 3) << "no watch tick came after the pass over the FIFO";
  EXPECT_TRUE(fs::is_fifo(temp.File("list.txt")));
  const long colour = x.Pixel(window.id, window.At(1000), window.At(1680));
  // Neutral: no verdict on a FIFO.
  EXPECT_EQ(colour, static_cast<long>(Design(core::kButtonFaceColor).rgb() & 0xFFFFFF))
      << std::hex << colour;

  x.Click(window.id, window.At(30 + 210), window.At(1305 + 172));  // "Quit"
  EXPECT_TRUE(WaitForExit(running, 2000)) << "vantrel still runs two seconds after Quit";
}

}  // namespace
}  // namespace kv::test
