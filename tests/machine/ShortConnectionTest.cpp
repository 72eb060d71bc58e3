// Connections too short for the once-a-second look at the connection table,
// made the way remote-access implants call home, with the whole application
// watching and the kernel-events helper of this build telling it of each
// connection as it is made.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "TrustFixture.h"
#include "UserGestures.h"
#include "journal/Journal.h"
#include "monitor/EventSource.h"
#include "support/Controls.h"
#include "support/TempDir.h"
#include "ui/FindControl.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

constexpr int kWaitMs = 15000;
constexpr int kClosedPort = 7778;  // nothing listens there

class ShortConnection : public TrustTest {
 protected:
  void SetUp() override {
    TrustTest::SetUp();
    if (IsSkipped()) return;
    if (!std::filesystem::exists(KV_BINARY_DIR "/vantrel-events")) {
      GTEST_SKIP() << "vantrel-events is not built here (it needs clang, bpftool and libbpf)";
    }
  }

  // Runs the application with the events helper at helper as run says;
  // skips when the kernel programs cannot be had (no BPF here).
  void Watch(const std::string& helper, AppRun run,
             const std::function<void(LiveApplication&)>& fn) {
    auto events = monitor::MakeHelperEventSource(helper);
    run.options.events = events.get();
    bool refused = false;
    std::string notice;
    const bool ran = RunApplication(run, [&](LiveApplication& live) {
      if (!WaitUntil([&] { return events->Following() || !MessageLine(live).empty(); }, kWaitMs) ||
          !events->Following()) {
        refused = true;
        notice = MessageLine(live);
        return;
      }
      fn(live);
    });
    EXPECT_TRUE(ran) << net_.error();
    if (refused) GTEST_SKIP() << "the kernel programs cannot be had here: " << notice;
  }

  static std::string MessageLine(LiveApplication& live) {
    const std::string text = FindControl<QLabel>(live.Main(), kMessageLine)->text().toStdString();
    return text.find("Short connections are not seen") != std::string::npos ? text : "";
  }

  // A client that connects count times for holdMs, gapMs apart, to port.
  pid_t Beacon(const std::string& program, int port, int count, int holdMs, int gapMs,
               const TestUser* user = nullptr) {
    std::vector<std::string> argv{program,
                                  server_,
                                  std::to_string(port),
                                  "beacon",
                                  std::to_string(count),
                                  std::to_string(holdMs),
                                  std::to_string(gapMs)};
    return net_.Spawn("client", user != nullptr ? user->Command(argv) : argv);
  }

  // Starts the watch and waits for a warning; its text, or "".
  static std::string WatchForWarning(LiveApplication& live, const std::function<void()>& act) {
    const size_t seen = live.messages.shown.size();
    Click(FindControl<QPushButton>(live.Main(), kWatchButton));
    act();
    if (!WaitUntil([&] { return live.messages.shown.size() > seen; }, kWaitMs)) return "";
    return live.messages.shown.back().text;
  }
};

TEST_F(ShortConnection, AToolConnectingFor50MsTurnsTheWindowRed) {
  const std::string putty = ClientNamed("putty.exe");
  Watch(KV_BINARY_DIR "/vantrel-events", {}, [&](LiveApplication& live) {
    const std::string warning = WatchForWarning(
        live, [&] { ASSERT_GT(Beacon(putty, kServicePort, 2, 50, 1300), 0) << net_.error(); });
    EXPECT_NE(warning.find("software putty.exe "), std::string::npos) << warning;
    EXPECT_NE(warning.find(service_), std::string::npos) << warning;
    // Mostly ended before a check could see it; now and then a check meets
    // it open (a refused attempt never is: the next test).
    EXPECT_EQ(Colour(&live.Main()), Design(kWindowRed));
  });
}

TEST_F(ShortConnection, ARefusedAttemptOfAToolTurnsTheWindowRed) {
  const std::string putty = ClientNamed("putty.exe");
  Watch(KV_BINARY_DIR "/vantrel-events", {}, [&](LiveApplication& live) {
    const std::string warning = WatchForWarning(
        live, [&] { ASSERT_GT(Beacon(putty, kClosedPort, 1, 0, 0), 0) << net_.error(); });
    EXPECT_NE(warning.find("software putty.exe "), std::string::npos) << warning;
    EXPECT_NE(warning.find("(refused)"), std::string::npos) << warning;
    EXPECT_EQ(Colour(&live.Main()), Design(kWindowRed));
  });
}

TEST_F(ShortConnection, TwentyShortConnectionsAreEachListedOnceAndCounted) {
  const std::string client = ClientNamed("kvbeacon");
  Watch(KV_BINARY_DIR "/vantrel-events", {}, [&](LiveApplication& live) {
    // Which checks listed each of the client's connections, by its local end.
    std::map<std::string, int> listed;
    int uncounted = 0;
    QObject::connect(&live.App().Monitor(), &monitor::ConnectionMonitor::Checked,
                     [&](const std::vector<core::ListedConnection>& rows, int alertCount) {
                       int mine = 0;
                       for (const auto& row : rows) {
                         if (row.Name != "kvbeacon") continue;
                         ++listed[row.LocalEndpoint];
                         ++mine;
                       }
                       if (alertCount < mine) ++uncounted;
                     });
    Click(FindControl<QPushButton>(live.Main(), kWatchButton));
    const pid_t beacon = Beacon(client, kServicePort, 20, 100, 1400);
    ASSERT_GT(beacon, 0) << net_.error();
    EXPECT_TRUE(WaitUntil([&] { return listed.size() >= 20; }, 40000));
    // One more check, which must not list any of them again.
    WaitUntil([] { return false; }, 2500);
    EXPECT_EQ(listed.size(), 20u);
    for (const auto& [local, checks] : listed) EXPECT_EQ(checks, 1) << local;
    EXPECT_EQ(uncounted, 0);
  });
}

TEST_F(ShortConnection, AForkedChildGoneAtOnceIsListedByItsImage) {
  const std::string program = ClientNamed("kvforker");
  Watch(KV_BINARY_DIR "/vantrel-events", {}, [&](LiveApplication& live) {
    std::vector<core::ListedConnection> seen;
    QObject::connect(&live.App().Monitor(), &monitor::ConnectionMonitor::Checked,
                     [&](const std::vector<core::ListedConnection>& rows, int) {
                       for (const auto& row : rows) {
                         if (row.seenBy == core::SeenBy::Event) seen.push_back(row);
                       }
                     });
    Click(FindControl<QPushButton>(live.Main(), kWatchButton));
    std::string output;
    ASSERT_EQ(
        net_.Exec("client", {program, server_, std::to_string(kServicePort), "fork"}, &output), 0)
        << output;
    ASSERT_TRUE(WaitUntil([&] { return !seen.empty(); }, kWaitMs));
    EXPECT_EQ(seen[0].Name, "kvforker");
    EXPECT_EQ(seen[0].Path.substr(0, program.size()), program);
    EXPECT_EQ(seen[0].Endpoint, service_);
  });
}

TEST_F(ShortConnection, AConnectionParkedWhereNoProcessHoldsItIsKnownByWhoMadeIt) {
  const std::string putty = ClientNamed("putty.exe");
  Watch(KV_BINARY_DIR "/vantrel-events", {}, [&](LiveApplication& live) {
    ASSERT_GT(StartClient("client", putty, {"park"}), 0) << net_.error();
    // Parked a moment after it connected: no check has seen it held.
    WaitUntil([] { return false; }, 500);
    const std::string warning = WatchForWarning(live, [] {});
    EXPECT_NE(warning.find("software putty.exe "), std::string::npos) << warning;
    EXPECT_NE(warning.find(service_), std::string::npos) << warning;
    // The table reads it "(held by no process)", or "(owner not visible)"
    // where some process's descriptors cannot be read: either way the
    // kernel told who made it.
  });
}

TEST_F(ShortConnection, TheJournalKeepsWhatCalledHomeBrieflyAndWhatStaysConnected) {
  const TempDir data("kv journal data");
  const ScopedEnvironment dataHome("XDG_DATA_HOME", data.path().c_str());
  const pid_t holder = StartClient("client", ClientNamed("kvholder"), {"hold"});
  ASSERT_GT(holder, 0) << net_.error();
  const std::string caller = ClientNamed("kvcaller");
  pid_t beacon = -1;
  Watch(KV_BINARY_DIR "/vantrel-events", {.options = {.keepJournal = true}},
        [&](LiveApplication& live) {
          int calls = 0;
          QObject::connect(&live.App().Monitor(), &monitor::ConnectionMonitor::Checked,
                           [&](const std::vector<core::ListedConnection>& rows) {
                             for (const auto& row : rows) calls += row.Name == "kvcaller";
                           });
          Click(FindControl<QPushButton>(live.Main(), kWatchButton));
          beacon = Beacon(caller, kServicePort, 3, 50, 700);
          ASSERT_GT(beacon, 0) << net_.error();
          EXPECT_TRUE(WaitUntil([&] { return calls >= 3; }, kWaitMs));
        });
  if (IsSkipped()) return;
  // The application is gone: everything it queued is written.
  journal::Journal journal;
  ASSERT_TRUE(journal.Open(data.path() + "/kelvaro/journal.sqlite", {}).ok());
  std::vector<core::JournalRow> held;
  std::vector<core::JournalRow> called;
  ASSERT_TRUE(journal.RowsOf("kvholder", "", &held).ok());
  ASSERT_TRUE(journal.RowsOf("kvcaller", "", &called).ok());
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].record.pid, static_cast<uint32_t>(holder));
  EXPECT_EQ(held[0].record.remoteAddress + ":" + std::to_string(held[0].record.remotePort),
            service_);
  EXPECT_EQ(held[0].seenBy, core::JournalSource::Check);
  // This computer made both: neither is kept as made to it.
  EXPECT_EQ(held[0].record.direction, core::Direction::Outgoing);
  // One process's three calls to one remote: one row that counts them.
  ASSERT_EQ(called.size(), 1u);
  EXPECT_EQ(called[0].record.pid, static_cast<uint32_t>(beacon));
  EXPECT_EQ(called[0].record.path.substr(0, caller.size()), caller);
  // Seen first by an event, or by a check that met one of its calls open.
  EXPECT_EQ(called[0].connections, 3);
  EXPECT_TRUE(called[0].ended);
  EXPECT_EQ(called[0].record.direction, core::Direction::Outgoing);
  EXPECT_TRUE(held[0].firstSeen.ends_with("Z")) << held[0].firstSeen;
}

TEST_F(ShortConnection, WithItsRightsAnOrdinaryUsersHelperSeesAnotherUsersTool) {
  std::string why;
  if (!TestUser::Available(&why)) GTEST_SKIP() << why;
  const TestUser alice;
  const TestUser mallory;
  ASSERT_TRUE(alice.ok() && mallory.ok()) << alice.error() << mallory.error();
  const std::string helper = HelperCopy("vantrel-events", "cap_bpf,cap_perfmon+ep");
  ASSERT_FALSE(helper.empty());
  // Started before the application: a process running as alice may not
  // start one as mallory. It calls home for 50 ms every 1.3 s, for a while.
  const pid_t putty = Beacon(ClientNamed("putty.exe"), kServicePort, 20, 50, 1300, &mallory);
  ASSERT_GT(putty, 0) << net_.error();
  Watch(helper, {.user = &alice}, [&](LiveApplication& live) {
    const std::string warning = WatchForWarning(live, [] {});
    EXPECT_NE(warning.find("software putty.exe "), std::string::npos) << warning;
  });
  net_.Stop(putty);
}

TEST_F(ShortConnection, WithoutItsRightsTheWindowSaysSoAndTheTableStillTurnsItRed) {
  std::string why;
  if (!TestUser::Available(&why)) GTEST_SKIP() << why;
  const TestUser alice;
  ASSERT_TRUE(alice.ok()) << alice.error();
  const std::string helper = HelperCopy("vantrel-events", "");
  const pid_t putty = StartClient("client", ClientNamed("putty.exe"), {"hold"}, &alice);
  ASSERT_GT(putty, 0) << net_.error();
  auto events = monitor::MakeHelperEventSource(helper);
  const bool ran = RunApplication(
      {.user = &alice, .options = {.events = events.get()}}, [&](LiveApplication& live) {
        ASSERT_TRUE(WaitUntil([&] { return !MessageLine(live).empty(); }, kWaitMs));
        EXPECT_NE(MessageLine(live).find("Short connections are not seen: "), std::string::npos);
        const std::string warning = WatchForWarning(live, [] {});
        EXPECT_NE(warning.find("software putty.exe "), std::string::npos) << warning;
      });
  EXPECT_TRUE(ran) << net_.error();
}

TEST_F(ShortConnection, GarbageFromTheHelperIsRejectedAndTheWindowGoesOn) {
  const TempDir dir("kv garbage helper");
  const std::string fake = dir.File("vantrel-events");
  std::ofstream(fake) << "#!/bin/sh\nprintf 'kelvaro-events 1\\nconnect 1 2 3\\n'\nexec sleep 60\n";
  std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  auto events = monitor::MakeHelperEventSource(fake);
  const bool ran =
      RunApplication({.options = {.events = events.get()}}, [&](LiveApplication& live) {
        ASSERT_TRUE(WaitUntil([&] { return !MessageLine(live).empty(); }, kWaitMs));
        EXPECT_NE(MessageLine(live).find("Short connections are not seen: the events helper's "
                                         "report cannot be read: line 2"),
                  std::string::npos)
            << MessageLine(live);
        int checks = 0;
        QObject::connect(&live.App().Monitor(), &monitor::ConnectionMonitor::Checked,
                         [&](const std::vector<core::ListedConnection>&, int) { ++checks; });
        Click(FindControl<QPushButton>(live.Main(), kWatchButton));
        EXPECT_TRUE(WaitUntil([&] { return checks >= 2; }, kWaitMs));
      });
  EXPECT_TRUE(ran) << net_.error();
}

}  // namespace
}  // namespace kv::test
