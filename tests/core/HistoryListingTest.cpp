// The history window's lines: their texts and marks from the journal's
// groups, the period it opens on, and which answers make it into the list.

#include <gtest/gtest.h>

#include "core/HistoryListing.h"

namespace kv::core {
namespace {

HistoryGroup Group(std::string program, std::string remote, uint16_t port = 443) {
  HistoryGroup group;
  group.program = std::move(program);
  group.remoteAddress = std::move(remote);
  group.remotePort = port;
  group.connections = 3;
  group.firstSeen = "2026-12-13T15:42:22Z";
  group.lastSeen = "2026-12-13T16:05:00Z";
  return group;
}

TEST(HistoryLineTest, TextsAndMarksOfAGroup) {
  HistoryGroup plain = Group("curl", "203.0.113.7");
  HistoryGroup ipv6 = Group("ssh", "2001:db8::1", 22);
  ipv6.isNew = true;
  HistoryGroup tool = Group("putty.exe", "198.51.100.9", 3389);
  tool.suspicious = true;
  tool.isNew = true;
  const struct {
    HistoryGroup group;
    std::string remote;
    std::string mark;
    bool suspicious;
  } cases[] = {
      {plain, "203.0.113.7:443", "", false},
      {ipv6, "[2001:db8::1]:22", "new", false},
      {tool, "198.51.100.9:3389", "new", true},
  };
  for (const auto& c : cases) {
    const HistoryLine line = HistoryLineOf(c.group);
    EXPECT_EQ(line.program, c.group.program);
    EXPECT_EQ(line.remote, c.remote);
    EXPECT_EQ(line.connections, "3");
    EXPECT_EQ(line.firstSeen, "2026-12-13 15:42:22");
    EXPECT_EQ(line.lastSeen, "2026-12-13 16:05:00");
    EXPECT_EQ(line.mark, c.mark) << c.remote;
    EXPECT_EQ(line.suspicious, c.suspicious) << c.remote;
  }
}

TEST(HistoryLineTest, OnlyStoredMomentsAreRewritten) {
  EXPECT_EQ(HistoryTimeText("2026-12-13T15:42:22Z"), "2026-12-13 15:42:22");
  for (const char* other : {"", "2026-12-13", "2026-12-13 15:42:22", "2026-12-13T15:42:22+01"}) {
    EXPECT_EQ(HistoryTimeText(other), other);
  }
}

TEST(HistoryPeriodTest, SinceWatchWasSwitchedOnElseTheLastDay) {
  constexpr int64_t now = 1'800'000'000;
  EXPECT_EQ(DefaultHistoryStart(now - 600, now), now - 600);
  EXPECT_EQ(DefaultHistoryStart(std::nullopt, now), now - 24 * 60 * 60);
}

TEST(HistoryListingTest, PagesFollowEachOtherAndAFullPageMayHaveMore) {
  HistoryListing listing(2);
  const HistoryQuery first = listing.Ask(100, 200, "ssh");
  EXPECT_EQ(first.from, 100);
  EXPECT_EQ(first.to, 200);
  EXPECT_EQ(first.filter, "ssh");
  EXPECT_EQ(first.offset, 0);
  EXPECT_EQ(first.limit, 2);
  ASSERT_TRUE(
      listing.Take(listing.Ticket(), 0, {Group("a", "192.0.2.1"), Group("b", "192.0.2.2")}));
  EXPECT_TRUE(listing.MayHaveMore());
  const HistoryQuery next = listing.NextPage();
  EXPECT_EQ(next.offset, 2);
  EXPECT_EQ(next.filter, "ssh");
  ASSERT_TRUE(listing.Take(listing.Ticket(), 2, {Group("c", "192.0.2.3")}));
  EXPECT_FALSE(listing.MayHaveMore());
  ASSERT_EQ(listing.Lines().size(), 3u);
  EXPECT_EQ(listing.Lines()[2].program, "c");
  EXPECT_EQ(listing.Question().offset, 0) << "an export asks for every page";
}

TEST(HistoryListingTest, AnswersToAnEarlierQuestionOrAPageListedAreDropped) {
  HistoryListing listing(2);
  listing.Ask(100, 200, "s");
  const uint64_t typedBefore = listing.Ticket();
  listing.Ask(100, 200, "ss");
  EXPECT_NE(listing.Ticket(), typedBefore);
  EXPECT_FALSE(listing.Take(typedBefore, 0, {Group("late", "192.0.2.9")}));
  EXPECT_TRUE(listing.Lines().empty());
  ASSERT_TRUE(
      listing.Take(listing.Ticket(), 0, {Group("a", "192.0.2.1"), Group("b", "192.0.2.2")}));
  EXPECT_FALSE(listing.Take(listing.Ticket(), 0, {Group("a", "192.0.2.1")})) << "page 0 twice";
  EXPECT_EQ(listing.Lines().size(), 2u);

  listing.Ask(100, 200, "");
  EXPECT_TRUE(listing.Lines().empty()) << "a new question starts over";
  EXPECT_FALSE(listing.MayHaveMore());
}

}  // namespace
}  // namespace kv::core
