// What the checks get of the connections the kernel told of: each one that
// ended or was refused unseen, once, whatever order and number its events
// come in, and a count of what could not be kept.

#include <gtest/gtest.h>

#include "core/EventConnections.h"

namespace kv::core {
namespace {

using Kind = KernelEvent::Kind;

std::string Text(const EventEndpoint& e) {
  return std::to_string(e.bytes[0]) + "." + std::to_string(e.bytes[1]) + "." +
         std::to_string(e.bytes[2]) + "." + std::to_string(e.bytes[3]) + ":" +
         std::to_string(e.port);
}

KernelEvent Event(Kind kind, uint64_t cookie, uint64_t ms, uint16_t localPort = 0) {
  KernelEvent event;
  event.kind = kind;
  event.cookie = cookie;
  event.bootNs = ms * 1000000;
  event.local.bytes = {10, 0, 0, 2};
  event.local.port = localPort;
  if (kind == Kind::Connect || kind == Kind::Accepted) {
    event.pid = 4321;
    event.command = "beacon";
    event.imagePath = "/tmp/beacon";
    event.remote.bytes = {203, 0, 113, 5};
    event.remote.port = 443;
  }
  return event;
}

std::vector<uint64_t> Cookies(const EventBacklog& backlog) {
  std::vector<uint64_t> cookies;
  for (const auto& c : backlog.finished) cookies.push_back(c.cookie);
  return cookies;
}

TEST(EventConnections, EachConnectionThatEndedUnseenIsHandedOnceWithHowItEnded) {
  EventConnections ledger(Text);
  ledger.Take(Event(Kind::Connect, 1, 1000));
  ledger.Take(Event(Kind::Established, 1, 1001, 41000));
  ledger.Take(Event(Kind::Ended, 1, 1051));
  ledger.Take(Event(Kind::Connect, 2, 1100));
  ledger.Take(Event(Kind::Refused, 2, 1101, 41001));
  ledger.Take(Event(Kind::Connect, 3, 1200));  // still open
  ledger.Take(Event(Kind::Established, 3, 1201, 41002));

  const EventBacklog backlog = ledger.TakeBacklog();
  ASSERT_EQ(Cookies(backlog), (std::vector<uint64_t>{1, 2}));
  const EventConnection& ended = backlog.finished[0];
  EXPECT_EQ(EndedText(ended), "ended 0.05 s");
  // The port the kernel chose after the connect is the one the row shows.
  EXPECT_EQ(ended.local, "10.0.0.2:41000");
  EXPECT_EQ(ended.remote, "203.0.113.5:443");
  EXPECT_EQ(ended.path, "/tmp/beacon");
  EXPECT_EQ(EndedText(backlog.finished[1]), "refused");
  EXPECT_EQ(backlog.dropped, 0u);

  EXPECT_TRUE(ledger.TakeBacklog().finished.empty()) << "handed twice";
  ASSERT_EQ(ledger.Open().size(), 1u);
  EXPECT_EQ(ledger.Open()[0].local, "10.0.0.2:41002");
}

TEST(EventConnections, AConnectionACheckListedIsNotHandedOnWhenItEnds) {
  EventConnections ledger(Text);
  ledger.Take(Event(Kind::Connect, 1, 0));
  ledger.Take(Event(Kind::Established, 1, 1, 41001));
  ledger.Take(Event(Kind::Connect, 2, 0));
  ledger.Take(Event(Kind::Established, 2, 1, 41002));
  ledger.Take(Event(Kind::Connect, 3, 0));
  ledger.Take(Event(Kind::Established, 3, 1, 41003));
  ledger.MarkSeen({"10.0.0.2:41001 203.0.113.5:443"});
  ledger.Take(Event(Kind::Ended, 1, 5));
  // 2 ends while the check that lists it runs: its mark comes after.
  ledger.Take(Event(Kind::Ended, 2, 6));
  ledger.MarkSeen({"10.0.0.2:41002 203.0.113.5:443"});
  // 3 was listed by no check.
  ledger.Take(Event(Kind::Ended, 3, 7));
  EXPECT_EQ(Cookies(ledger.TakeBacklog()), (std::vector<uint64_t>{3}));

  // A check lists 4 before the kernel told its port: the port, when it
  // comes, matches what the check listed.
  ledger.Take(Event(Kind::Connect, 4, 10));
  ledger.MarkSeen({"10.0.0.2:41004 203.0.113.5:443"});
  ledger.Take(Event(Kind::Established, 4, 11, 41004));
  ledger.Take(Event(Kind::Ended, 4, 12));
  // A check lists 5 before the kernel told of it at all.
  ledger.MarkSeen({"10.0.0.2:41005 203.0.113.5:443"});
  ledger.Take(Event(Kind::Connect, 5, 13));
  ledger.Take(Event(Kind::Established, 5, 14, 41005));
  ledger.Take(Event(Kind::Ended, 5, 15));
  EXPECT_TRUE(ledger.TakeBacklog().finished.empty());
}

TEST(EventConnections, WhatDoesNotFitIsCountedNeverDroppedInSilence) {
  EventConnections ledger(Text, /*maxOpen=*/2, /*maxFinished=*/2);
  for (uint64_t cookie = 1; cookie <= 3; ++cookie) ledger.Take(Event(Kind::Connect, cookie, 0));
  // The first made room for the third; its end is of a socket no longer
  // followed.
  for (uint64_t cookie = 1; cookie <= 3; ++cookie) ledger.Take(Event(Kind::Refused, cookie, 1));
  for (uint64_t cookie = 4; cookie <= 5; ++cookie) {
    ledger.Take(Event(Kind::Connect, cookie, 2));
    ledger.Take(Event(Kind::Refused, cookie, 3));
  }
  KernelEvent lost;
  lost.kind = Kind::Lost;
  lost.lostTotal = 7;
  ledger.Take(lost);
  const EventBacklog backlog = ledger.TakeBacklog();
  EXPECT_EQ(Cookies(backlog), (std::vector<uint64_t>{2, 3}));
  // 1 twice (forgotten, then its end), 4 and 5 finished with no room.
  EXPECT_EQ(backlog.dropped, 4u);
  EXPECT_EQ(backlog.lostTotal, 7u);
  EXPECT_EQ(ledger.TakeBacklog().dropped, 0u);
}

// The kernel drops events when its ring is full: a flood that lost the ends
// of as many connections as are followed must not leave the ledger full of
// them for ever, blind to every connection after.
TEST(EventConnections, ConnectionsWhoseEndsWereLostMakeRoomForNewOnes) {
  constexpr size_t kRoom = 100;
  EventConnections ledger(Text, kRoom, /*maxFinished=*/16);
  uint64_t cookie = 1;
  for (int round = 0; round < 5; ++round) {
    // A flood whose ends never came.
    for (size_t i = 0; i < kRoom; ++i, ++cookie) ledger.Take(Event(Kind::Connect, cookie, 1));
    // A beacon, connected and gone.
    const uint64_t beacon = cookie++;
    ledger.Take(Event(Kind::Connect, beacon, 2));
    ledger.Take(Event(Kind::Established, beacon, 3, 41000));
    ledger.Take(Event(Kind::Ended, beacon, 4));
    const EventBacklog backlog = ledger.TakeBacklog();
    EXPECT_EQ(Cookies(backlog), (std::vector<uint64_t>{beacon})) << "round " << round;
    EXPECT_GT(backlog.dropped, 0u) << "round " << round;
    EXPECT_LE(ledger.Open().size(), kRoom);
  }
}

TEST(EventConnections, ASocketThatConnectsAgainOpensAnewAndWhatACheckLeftComesFirst) {
  EventConnections ledger(Text);
  ledger.Take(Event(Kind::Connect, 1, 0));
  ledger.Take(Event(Kind::Connect, 1, 100));  // the first attempt gave up unreported
  ledger.Take(Event(Kind::Refused, 1, 101));
  EventBacklog first = ledger.TakeBacklog();
  ASSERT_EQ(first.finished.size(), 2u);
  EXPECT_EQ(EndedText(first.finished[0]), "refused");

  ledger.Take(Event(Kind::Connect, 9, 200));
  ledger.Take(Event(Kind::Refused, 9, 201));
  // A check that read only the first of its backlog hands back the rest.
  ledger.PutBack(first.finished, 1);
  const EventBacklog next = ledger.TakeBacklog();
  EXPECT_EQ(Cookies(next), (std::vector<uint64_t>{1, 9}));
  EXPECT_EQ(next.finished[0].openedNs, 100000000u);
}

TEST(EventConnections, HowLongAConnectionLastedReads) {
  const struct {
    uint64_t establishedMs, finishedMs;
    const char* text;
  } cases[] = {{0, 0, "ended 0.00 s"},
               {1000, 1050, "ended 0.05 s"},
               {0, 9994, "ended 9.99 s"},
               {0, 125400, "ended 125 s"},
               {50, 10, "ended 0.00 s"}};  // clocks never read backwards
  for (const auto& c : cases) {
    EventConnection connection;
    connection.establishedNs = c.establishedMs * 1000000;
    connection.finishedNs = c.finishedMs * 1000000;
    EXPECT_EQ(EndedText(connection), c.text);
  }
}

}  // namespace
}  // namespace kv::core
