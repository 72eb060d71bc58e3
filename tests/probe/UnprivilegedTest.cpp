// The probe and the route trace as an ordinary user: through datagram ICMP
// sockets where the system allows them for the user's group, and otherwise
// one clear message and no row that claims an answer.
#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "RecordingTraceList.h"
#include "platform/EchoService.h"
#include "platform/NameService.h"
#include "probe/Pinger.h"
#include "support/RecordingMessageBox.h"
#include "support/RoutePath.h"

namespace kv::probe {
namespace {

constexpr uid_t kNobody = 65534;

// Exit codes of the child: 0 when everything was as expected.
enum Outcome { kAsExpected = 0, kCannotDrop = 10, kEchoWrong, kTraceWrong, kMessagesWrong };

// Becomes the user nobody: no capability is left, so only the datagram
// socket can carry ICMP.
bool BecomeNobody() {
  return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
         setresuid(kNobody, kNobody, kNobody) == 0 && geteuid() == kNobody;
}

class UnprivilegedTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!test::Netns::Available(&why)) GTEST_SKIP() << why;
    path_ = test::BuildRoutePath(net_, 1);
    ASSERT_TRUE(net_.ok()) << net_.error();
  }

  // Probes and traces the target as nobody from the client host.
  int ProbeAsNobody(bool groupAllowed) {
    const std::string target = path_.targetAddress;
    const pid_t child = net_.Fork("client", [=] {
      if (!BecomeNobody()) return int{kCannotDrop};
      auto echo = platform::MakeEchoService();
      auto names = platform::MakeNameService();
      test::RecordingMessageBox messages;
      Pinger pinger(*echo, *names, messages);
      test::RecordingTraceList list;
      const int16_t echoed = pinger.EchoTest(target);
      pinger.TraceRoute(target, 50, list);
      if (groupAllowed) {
        if (echoed <= 0) return int{kEchoWrong};
        // The router, then the target itself.
        if (list.rows.size() != 2 || list.rows[1].find(target) == std::string::npos) {
          return int{kTraceWrong};
        }
        return messages.shown.empty() ? int{kAsExpected} : int{kMessagesWrong};
      }
      if (echoed != 0) return int{kEchoWrong};
      if (!list.rows.empty()) return int{kTraceWrong};
      // Once for the echo test, once for the trace: never a row of answer.
      if (messages.shown.size() != 2) return int{kMessagesWrong};
      for (const auto& shown : messages.shown) {
        if (shown.text != "Unable to Create File Handle") return int{kMessagesWrong};
      }
      return int{kAsExpected};
    });
    return net_.Wait(child);
  }

  test::Netns net_;
  test::RoutePath path_;
};

TEST_F(UnprivilegedTest, DatagramSocketsCarryTheProbeAndTheTrace) {
  ASSERT_TRUE(net_.Sysctl("client", "net.ipv4.ping_group_range", "0 2147483647"));
  EXPECT_EQ(ProbeAsNobody(true), kAsExpected);
}

TEST_F(UnprivilegedTest, WithoutThemOneMessageAndNoAnswer) {
  ASSERT_TRUE(net_.Sysctl("client", "net.ipv4.ping_group_range", "1 0"));
  EXPECT_EQ(ProbeAsNobody(false), kAsExpected);
}

}  // namespace
}  // namespace kv::probe
