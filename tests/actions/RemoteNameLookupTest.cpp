// "target" with fake echo and name services behind the real Pinger.

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "MainWindowFixture.h"
#include "actions/RemoteNameLookup.h"

namespace kv::actions {
namespace {

constexpr uint32_t kRemote = 0x057100CB;  // 203.0.113.5 in network order

// What the window showed each time a service was asked.
struct Seen {
  QString caption;
  QString label14;
  bool label14Bold = false;
};

struct WindowWatch {
  void Note() {
    if (form != nullptr) {
      seen.push_back({form->windowTitle(), form->Label14->text(), form->Label14->font().bold()});
    }
  }
  ui::Form1* form = nullptr;
  std::vector<Seen> seen;
};

class WatchedEcho : public test::FakeEchoService {
 public:
  platform::EchoResult Send(const platform::EchoRequest& request) override {
    watch.Note();
    return FakeEchoService::Send(request);
  }
  WindowWatch watch;
};

class WatchedNames : public test::FakeNameService {
 public:
  std::optional<std::string> ReverseLookup(uint32_t address) override {
    watch.Note();
    return FakeNameService::ReverseLookup(address);
  }
  WindowWatch watch;
};

class RemoteNameLookupTest : public test::MainWindowFixture {
 protected:
  RemoteNameLookupTest() {
    watchedEcho_.watch.form = &form;
    watchedNames_.watch.form = &form;
    form.setWindowTitle(kMainWindowCaption);
    form.Label14->setText("instructions");
    values.SelectedRemoteAddress = "203.0.113.5";
  }

  void RemoteAnswers() {
    watchedEcho_.byAddress[kRemote] = test::FakeEchoService::Reply(kRemote, 0, 12);
  }

  WatchedEcho watchedEcho_;
  WatchedNames watchedNames_;
  probe::Pinger watchedPinger_{watchedEcho_, watchedNames_, messages};
  RemoteNameLookup lookup_{form, values, watchedPinger_};
};

TEST_F(RemoteNameLookupTest, AnAnsweringRemoteIsNamedEverywhere) {
  RemoteAnswers();
  watchedNames_.reverse[kRemote] = "host.example.net";
  form.Command18->click();

  const QString result = "This process is acceding to the remote computer:  host.example.net";
  EXPECT_EQ(form.Label444->text(), "host.example.net");
  EXPECT_EQ(form.Label14->text(), result);
  EXPECT_EQ(form.List1->toolTip(), result);
  EXPECT_EQ(values.RemoteHostName, "host.example.net");
  EXPECT_EQ(form.windowTitle(), "KV 3.3.1");
  EXPECT_FALSE(form.Label14->font().bold());

  // The echo came first, before any waiting text; the caption read
  // "processing..." during the reverse lookup, with the waiting text in bold.
  ASSERT_EQ(watchedEcho_.watch.seen.size(), 1u);
  EXPECT_EQ(watchedEcho_.watch.seen[0].caption, "KV 3.3.1");
  EXPECT_EQ(watchedEcho_.watch.seen[0].label14, "instructions");
  ASSERT_FALSE(watchedNames_.watch.seen.empty());
  EXPECT_EQ(watchedNames_.watch.seen[0].caption, "processing...");
  EXPECT_EQ(watchedNames_.watch.seen[0].label14, kNameSearchText);
  EXPECT_TRUE(watchedNames_.watch.seen[0].label14Bold);
}

TEST_F(RemoteNameLookupTest, AnAnsweringRemoteWithoutANameLeavesRemoteHostNameEmpty) {
  RemoteAnswers();
  values.RemoteHostName = "earlier.example.net";
  form.Command18->click();
  EXPECT_EQ(form.Label444->text(), "Unable to found the name.");
  EXPECT_EQ(form.Label14->text(),
            "This process is acceding to the remote computer:  Unable to found the name.");
  EXPECT_EQ(values.RemoteHostName, "");
  EXPECT_FALSE(form.Label14->font().bold());
}

TEST_F(RemoteNameLookupTest, ASilentRemoteKeepsTheEarlierName) {
  values.RemoteHostName = "earlier.example.net";
  form.setWindowTitle("caption before");
  form.Command18->click();
  EXPECT_EQ(form.Label14->text(), "Remote computer unreachable");
  EXPECT_EQ(form.List1->toolTip(), "Remote computer unreachable");
  EXPECT_EQ(form.windowTitle(), "caption before");
  EXPECT_EQ(values.RemoteHostName, "earlier.example.net");
  EXPECT_TRUE(watchedNames_.watch.seen.empty()) << "no name lookup without an answer";
  EXPECT_FALSE(form.Label14->font().bold());
}

TEST_F(RemoteNameLookupTest, AnEchoServiceThatCannotOpenCountsAsNoAnswer) {
  watchedEcho_.canOpen = false;
  form.Command18->click();
  EXPECT_EQ(form.Label14->text(), "Remote computer unreachable");
  EXPECT_FALSE(form.Label14->font().bold());
}

}  // namespace
}  // namespace kv::actions
