// "target" with fake echo and name services behind the real Pinger.

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "MainWindowFixture.h"
#include "actions/RemoteNameLookup.h"
#include "support/Controls.h"
#include "support/EventLoop.h"
#include "support/NoNewThreads.h"
#include "ui/FindControl.h"

using kv::ui::FindControl;
using namespace kv::test::controls;

namespace kv::actions {
namespace {

constexpr uint32_t kRemote = 0x057100CB;  // 203.0.113.5 in network order

class RemoteNameLookupTest : public test::MainWindowFixture {
 protected:
  // The known caption and message text let each test tell what the lookup changed; the selected
  // remote address is what "target" asks about.
  RemoteNameLookupTest() {
    form.setWindowTitle(kMainWindowCaption);
    FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->setText("instructions");
    values.SelectedRemoteAddress = "203.0.113.5";
    QObject::connect(&lookup_, &RemoteNameLookup::Finished, [this] { ++finished_; });
  }

  // Without this reply the fake echo service leaves the remote silent, as in the unreachable
  // tests.
  void RemoteAnswers() { echo.byAddress[kRemote] = test::FakeEchoService::Reply(kRemote, 0, 12); }

  // Clicks "target" and waits until it has shown its result.
  void Target() {
    // Finished counts completed commands, so waiting for one more than before ignores earlier
    // runs.
    const int before = finished_;
    FindControl<QPushButton>(form, kTargetButton)->click();
    ASSERT_TRUE(test::RunEventsUntil([&] { return finished_ > before; }));
  }

  RemoteNameLookup lookup_{form, values, pinger, messages};
  int finished_ = 0;
};

TEST_F(RemoteNameLookupTest, AnAnsweringRemoteIsNamedEverywhere) {
  RemoteAnswers();
  names.reverse[kRemote] = "host.example.net";
  Target();

  const QString result = "This process is acceding to the remote computer:  host.example.net";
  EXPECT_EQ(FindControl<QLabel>(form, kRemoteName)->text(), "host.example.net");
  EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text(), result);
  EXPECT_EQ(FindControl<QListWidget>(form, kProgramList)->toolTip(), result);
  EXPECT_EQ(values.RemoteHostName, "host.example.net");
  // The caption set in the constructor is back once the lookup ends.
  EXPECT_EQ(form.windowTitle(), "KV 3.3.1");
  EXPECT_FALSE(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->font().bold());
  const auto requests = echo.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].address, kRemote);
}

TEST_F(RemoteNameLookupTest, WhatTheWindowShowsWhileItWaits) {
  RemoteAnswers();
  names.reverse[kRemote] = "host.example.net";
  // hold keeps the echo request unanswered until Release, and the 300 ms delay keeps the reverse
  // lookup slow enough to observe its waiting state.
  echo.hold = true;
  names.delayMs = 300;
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  // The timer ticks only while the event loop runs, so its count shows whether the window was
  // blocked.
  timer.start(5);
  FindControl<QPushButton>(form, kTargetButton)->click();
  // While the echo is awaited the window goes on, showing nothing new yet.
  ASSERT_TRUE(test::RunEventsUntil([&] { return ticks >= 10; }));
  EXPECT_EQ(form.windowTitle(), "KV 3.3.1");
  EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text(), "instructions");
  // Then, during the reverse lookup: "processing..." and the waiting text in
  // bold.
  echo.Release();
  ASSERT_TRUE(test::RunEventsUntil([&] { return form.windowTitle() == "processing..."; }));
  EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text(), kNameSearchText);
  EXPECT_TRUE(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->font().bold());
  const int ticksBeforeName = ticks;
  ASSERT_TRUE(test::RunEventsUntil([&] { return finished_ == 1; }));
  // A 5 ms timer over a 300 ms lookup should tick well past ten more times if the window kept
  // running.
  EXPECT_GT(ticks, ticksBeforeName + 10) << "the window was held during the lookup";
  EXPECT_EQ(form.windowTitle(), "KV 3.3.1");
}

TEST_F(RemoteNameLookupTest, AnAnsweringRemoteWithoutANameLeavesRemoteHostNameEmpty) {
  RemoteAnswers();
  values.RemoteHostName = "earlier.example.net";
  Target();
  EXPECT_EQ(FindControl<QLabel>(form, kRemoteName)->text(), "Unable to found the name.");
  EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text(),
            "This process is acceding to the remote computer:  Unable to found the name.");
  // An answering remote without a name clears the earlier name rather than keeping it.
  EXPECT_EQ(values.RemoteHostName, "");
  EXPECT_FALSE(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->font().bold());
}

TEST_F(RemoteNameLookupTest, ASilentRemoteKeepsTheEarlierName) {
  values.RemoteHostName = "earlier.example.net";
  form.setWindowTitle("caption before");
  Target();
  EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text(),
            "Remote computer unreachable");
  EXPECT_EQ(FindControl<QListWidget>(form, kProgramList)->toolTip(), "Remote computer unreachable");
  EXPECT_EQ(form.windowTitle(), "caption before");
  EXPECT_EQ(values.RemoteHostName, "earlier.example.net");
  // Without an echo reply the reverse lookup is never attempted.
  EXPECT_EQ(names.reverseCalls, 0) << "no name lookup without an answer";
  EXPECT_FALSE(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->font().bold());
}

TEST_F(RemoteNameLookupTest, AnEchoServiceThatCannotOpenCountsAsNoAnswer) {
  // An echo service that cannot open is expected to end exactly like a silent remote.
  echo.canOpen = false;
  Target();
  EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text(),
            "Remote computer unreachable");
  EXPECT_FALSE(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->font().bold());
}

TEST_F(RemoteNameLookupTest, AStepWithoutAThreadSaysWhyAndEndsTheCommand) {
  if (const std::string why = test::WhyNoThreadLimit(); !why.empty()) GTEST_SKIP() << why;
  test::TestUser user;
  ASSERT_TRUE(user.ok()) << user.error();
  RemoteAnswers();
  names.reverse[kRemote] = "host.example.net";
  const struct {
    const char* step;
    bool echoSent;  // the echo request is out before no thread can be started
    const char* what;
  } cases[] = {
      {"the echo request", false, "ask 203.0.113.5 for an echo"},
      {"the name lookup", true, "look up the name of 203.0.113.5"},
  };
  // Case one blocks threads before the click, so the echo step fails; case two clicks first with
  // the echo held, waits until the request is out, then blocks threads and releases it, so the
  // name step fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    messages.shown.clear();
    values.RemoteHostName = "earlier.example.net";
    const int before = finished_;
    echo.hold = c.echoSent;
    const size_t sent = echo.RequestCount();
    if (c.echoSent) {
      FindControl<QPushButton>(form, kTargetButton)->click();
      ASSERT_TRUE(test::RunEventsUntil([&] { return echo.RequestCount() > sent; }));
    }
    {
      // The limit is scoped to this block and lifted after the command ends, so the next case and
      // teardown can start threads again.
      const test::NoNewThreads limit(user);
      ASSERT_TRUE(limit.ok());
      if (c.echoSent) {
        echo.Release();
      } else {
        FindControl<QPushButton>(form, kTargetButton)->click();
      }
      ASSERT_TRUE(test::RunEventsUntil([&] { return finished_ > before; }));
    }
    ASSERT_EQ(messages.shown.size(), 1u);
    const std::string text = messages.shown[0].text;
    EXPECT_NE(text.find(std::string("cannot ") + c.what + ": cannot start a thread"),
              std::string::npos)
        << text;
    EXPECT_NE(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)
                  ->text()
                  .indexOf("cannot start a thread"),
              -1)
        << "the message line says why";
    EXPECT_FALSE(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->font().bold());
    EXPECT_EQ(form.windowTitle(), "KV 3.3.1");
    EXPECT_EQ(values.RemoteHostName, "earlier.example.net") << "no name was found";
    // A failing step still ends the command exactly once.
    EXPECT_EQ(finished_, before + 1);
  }
}

}  // namespace
}  // namespace kv::actions
