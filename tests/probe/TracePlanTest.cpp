// The order of a trace without any waiting: which hops go out, which rows
// come out, and where it ends, whatever order the answers come in.
#include <gtest/gtest.h>

#include <map>

#include "probe/TracePlan.h"

namespace kv::probe {
namespace {

constexpr uint32_t kTarget = 0x09090909;

HopResult Router(int32_t hop) {
  const uint32_t router = 0x0A000000u + static_cast<uint32_t>(hop);
  return {{EchoStatus::TtlExpired, 3, router}, router, false};
}
HopResult Target() { return {{EchoStatus::Reply, 20, kTarget}, kTarget, true}; }
HopResult Silent() { return {{EchoStatus::TimedOut, std::nullopt, 0}, 0, false}; }

using Hops = std::vector<int32_t>;

TEST(TracePlanTest, SixteenHopsGoOutAtOnceAndMoreAsAnswersComeBack) {
  TracePlan plan(kTarget, 50);
  Hops first;
  for (int32_t hop = 1; hop <= 16; ++hop) first.push_back(hop);
  EXPECT_EQ(plan.HopsToSend(), first);
  EXPECT_EQ(plan.HopsToSend(), Hops{}) << "each hop goes out once";
  plan.Record(5, Router(5));
  plan.Record(3, Router(3));
  EXPECT_EQ(plan.HopsToSend(), (Hops{17, 18}));
  EXPECT_EQ(plan.TakeShowable(), Hops{}) << "hop 1 is not known yet";
}

TEST(TracePlanTest, RowsComeOutInHopOrderWhateverOrderTheAnswersCome) {
  TracePlan plan(kTarget, 50);
  plan.HopsToSend();
  plan.Record(3, Router(3));
  plan.Record(2, Router(2));
  EXPECT_EQ(plan.TakeShowable(), Hops{});
  plan.Record(1, Router(1));
  EXPECT_EQ(plan.TakeShowable(), (Hops{1, 2, 3}));
  plan.Record(5, Target());
  plan.Record(6, Target());
  EXPECT_EQ(plan.TakeShowable(), Hops{});
  EXPECT_FALSE(plan.Finished());
  plan.Record(4, Silent());
  EXPECT_EQ(plan.TakeShowable(), (Hops{4, 5}));
  EXPECT_TRUE(plan.Finished());
  EXPECT_EQ(plan.ResultOf(5).node, kTarget);
  plan.Record(7, Router(7));
  EXPECT_EQ(plan.TakeShowable(), Hops{}) << "nothing after the end";
  EXPECT_EQ(plan.HopsToSend(), Hops{});
}

TEST(TracePlanTest, WhereATraceEnds) {
  struct Case {
    const char* what;
    int32_t maxHops;
    std::map<int32_t, HopResult> answers;  // any hop not listed answers as a router
    int32_t lastRow;
  };
  const HopResult unreachable{{EchoStatus::Unreachable, 3, 0x0A000002}, 0x0A000002, true};
  const std::vector<Case> cases = {
      {"the target's reply", 50, {{4, Target()}}, 4},
      {"an unreachable report", 50, {{2, unreachable}}, 2},
      {"the maximum", 7, {}, 7},
      {"five silent hops in a row",
       50,
       {{3, Silent()}, {4, Silent()}, {5, Silent()}, {6, Silent()}, {7, Silent()}, {9, Target()}},
       7},
      {"silent hops with an answer between them",
       50,
       {{2, Silent()}, {3, Silent()}, {4, Silent()}, {5, Silent()}, {7, Silent()}, {8, Target()}},
       8},
      {"four silent hops then the target",
       50,
       {{2, Silent()}, {3, Silent()}, {4, Silent()}, {5, Silent()}, {6, Target()}},
       6},
      {"fewer hops than the tail", 3, {{1, Silent()}, {2, Silent()}, {3, Silent()}}, 3},
  };
  for (const Case& c : cases) {
    TracePlan plan(kTarget, c.maxHops);
    Hops shown;
    // Answers in reverse order of sending: the hardest order for the plan.
    for (int round = 0; round < 10 && !plan.Finished(); ++round) {
      Hops sent = plan.HopsToSend();
      for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
        const auto scripted = c.answers.find(*it);
        plan.Record(*it, scripted != c.answers.end() ? scripted->second : Router(*it));
      }
      for (const int32_t hop : plan.TakeShowable()) shown.push_back(hop);
    }
    EXPECT_TRUE(plan.Finished()) << c.what;
    ASSERT_FALSE(shown.empty()) << c.what;
    EXPECT_EQ(shown.back(), c.lastRow) << c.what;
    EXPECT_EQ(shown.size(), static_cast<size_t>(c.lastRow)) << c.what << ": every row, once";
  }
}

TEST(TracePlanTest, AnUnresolvedTargetGetsOneHopAndNoneGetsNothing) {
  TracePlan unresolved(0, 50);
  EXPECT_EQ(unresolved.HopsToSend(), Hops{1});
  unresolved.Record(1, Silent());
  EXPECT_EQ(unresolved.TakeShowable(), Hops{1});
  EXPECT_TRUE(unresolved.Finished());

  for (const int32_t maxHops : {0, -1, INT32_MIN}) {
    TracePlan none(kTarget, maxHops);
    EXPECT_TRUE(none.Finished()) << maxHops;
    EXPECT_EQ(none.HopsToSend(), Hops{}) << maxHops;
  }
}

TEST(TracePlanTest, AnswersNeverSentOrTwiceAreIgnored) {
  TracePlan plan(kTarget, 50);
  plan.Record(1, Router(1));  // not sent yet
  EXPECT_EQ(plan.TakeShowable(), Hops{});
  plan.HopsToSend();
  plan.Record(1, Silent());
  plan.Record(1, Router(1));
  EXPECT_EQ(plan.TakeShowable(), Hops{1});
  EXPECT_EQ(plan.ResultOf(1).outcome.status, EchoStatus::TimedOut);
  plan.Record(0, Router(0));
  plan.Record(99, Router(99));
  EXPECT_EQ(plan.TakeShowable(), Hops{});
}

}  // namespace
}  // namespace kv::probe
