// The verification pass as a function: the capture helper's report (lines,
// holders, their identities), the suspicious list and who we are, to rows,
// alerts and a verdict.

#include <gtest/gtest.h>

#include "core/KnownTools.h"
#include "core/SuspiciousPrograms.h"
#include "core/VerificationPass.h"
#include "support/CaptureLines.h"

namespace kv::core {
namespace {

using test::CaptureLine;
using test::Established;

constexpr uint32_t kOwnId = 77;

class VerificationPass : public testing::Test {
 protected:
  VerificationPass() {
    table = {
        {"firefox", "/usr/lib/firefox/firefox", 4312, 900},
        {"vantrel", "/home/u/vantrel", 600, 901},  // calls itself like us: not us
        {"vantrel", "/usr/bin/vantrel", kOwnId, 902},
        {"putty", "/home/u/bin/putty", 4444, 903},
        {"memfd:putty.exe", "/memfd:putty.exe", 4445, 904},
        {"evil\nrow\x1b[2J", "/tmp/\xff", 5000, 905},
        {"python3", "/usr/bin/python3", 700, 906},
        {"put\u200Bty.exe", "/tmp/put\u200Bty.exe", 4446, 907},
    };
  }

  PassResult Run(const std::vector<std::string>& lines, size_t alreadyListed = 0) {
    return Run(test::ReportOf(lines, table), alreadyListed);
  }
  PassResult Run(const CaptureReport& report, size_t alreadyListed = 0) {
    report_ = report;
    PassInput input;
    input.capture = &report_;
    input.suspicious = &SuspiciousPrograms();
    input.isOwnProcess = [](uint32_t id) { return id == kOwnId; };
    input.rowsAlreadyListed = alreadyListed;
    input.openEvents = &openEvents;
    input.finishedEvents = &finishedEvents;
    input.knownTools = knownTools;
    input.imageFacts = imageFacts;
    input.spaceOfNamespace = [](uint32_t inode) {
      return inode == 1 ? std::string() : "net:[" + std::to_string(inode) + "]";
    };
    return RunVerificationPass(input);
  }

  static std::vector<std::string> Names(const PassResult& result) {
    std::vector<std::string> names;
    for (const auto& row : result.rows) names.push_back(row.Name);
    return names;
  }

  // A connection the kernel told of, made by process pid (0: made to this
  // computer) from 10.0.0.2:localPort to remote.
  static EventConnection Made(uint64_t cookie, uint32_t pid, const std::string& path,
                              uint16_t localPort, const std::string& remote) {
    EventConnection made;
    made.cookie = cookie;
    made.accepted = pid == 0;
    made.pid = pid;
    made.start = 990;
    made.path = path;
    made.pathVerified = true;
    made.netns = 1;
    made.localPort = localPort;
    made.local = "10.0.0.2:" + std::to_string(localPort);
    made.remote = remote;
    made.establishedNs = 1000000000;
    made.finishedNs = 1050000000;
    return made;
  }

  std::vector<ProcessRow> table;
  const KnownTools* knownTools = nullptr;
  const ImageFactsMap* imageFacts = nullptr;
  std::vector<EventConnection> openEvents;
  std::vector<EventConnection> finishedEvents;
  CaptureReport report_;
};

TEST_F(VerificationPass, VerdictsOfTypicalCaptures) {
  const std::string listen = CaptureLine("TCP", "0.0.0.0:22", "0.0.0.0:0", "LISTENING", "1");
  const std::string loop = CaptureLine("TCP", "127.0.0.1:1", "127.0.0.1:2", "ESTABLISHED", "4312");
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::optional<Verdict> verdict;
    std::vector<std::string> names;
    int16_t alerts;
  };
  const Case cases[] = {
      {"empty capture: no TCP line, no verdict", {""}, std::nullopt, {}, 0},
      {"quiet machine", {listen, loop}, Verdict::Green, {}, 0},
      {"only our own connections",
       {listen, Established("198.51.100.1:443", kOwnId)},
       Verdict::Green,
       {},
       1},
      {"a program calling itself vantrel is listed",
       {Established("198.51.100.1:443", 600)},
       Verdict::Yellow,
       {"vantrel"},
       1},
      {"an ordinary program",
       {Established("203.0.113.5:443", 4312), listen},
       Verdict::Yellow,
       {"firefox"},
       1},
      {"an owner the capture could not see never gives green",
       {Established("203.0.113.5:443", 0), listen},
       Verdict::Yellow,
       {kOwnerNotVisibleName},
       1},
      {"a process that ended",
       {Established("203.0.113.5:443", 31337)},
       Verdict::Yellow,
       {kEndedProcessName},
       1},
      {"a Linux build of a suspicious program",
       {Established("203.0.113.5:22", 4444)},
       Verdict::Red,
       {"putty"},
       1},
      {"a suspicious program run from memory",
       {Established("203.0.113.5:22", 4445)},
       Verdict::Red,
       {"memfd:putty.exe"},
       1},
      {"a suspicious name that reads right with a zero-width space inside",
       {Established("203.0.113.5:22", 4446)},
       Verdict::Red,
       {"put\\u200bty.exe"},
       1},
      // The same socket held by a parent and the suspicious child it started.
      {"every holder of a shared socket is checked",
       {Established("203.0.113.5:22", 700), Established("203.0.113.5:22", 4444),
        Established("203.0.113.9:22", 4312)},
       Verdict::Red,
       {"python3", "putty"},
       2},
  };
  for (const Case& c : cases) {
    const PassResult result = Run(c.lines);
    EXPECT_EQ(result.verdict, c.verdict) << c.what;
    EXPECT_EQ(Names(result), c.names) << c.what;
    EXPECT_EQ(result.alertCount, c.alerts) << c.what;
    EXPECT_EQ(result.suspicious.has_value(), c.verdict == Verdict::Red) << c.what;
  }
}

TEST_F(VerificationPass, WhatWasReadOfEachImageGoesIntoItsRowsAndAKnownHashStopsThePass) {
  const std::string puttyHash(64, 'a');
  const std::string firefoxHash(64, 'f');
  table = {
      {"firefox", "/usr/lib/firefox/firefox", 4312, 900, 1000, FileIdentity{1, 11}},
      {"python3", "/usr/bin/python3", 700, 906, 1000, FileIdentity{1, 13}},
      {"svchost", "/tmp/svchost", 4444, 903, 1000, FileIdentity{1, 12}},
  };
  const KnownTools tools(ParseKnownTools("sha256 " + puttyHash + " putty.exe", "list").tools);
  ImageFactsMap facts;
  facts[{4312, {1, 11}, 900}] = {firefoxHash, "(not from an installed package)", std::nullopt};
  facts[{4444, {1, 12}, 903}] = {puttyHash, "(in a folder anyone can write)", std::nullopt};
  knownTools = &tools;
  imageFacts = &facts;
  // Firefox holds two connections, python3 was not read yet; svchost is
  // putty.exe by its content.
  const PassResult result =
      Run({Established("203.0.113.5:443", 4312), Established("203.0.113.6:443", 700),
           Established("203.0.113.7:443", 4312), Established("198.51.100.9:22", 4444)});
  ASSERT_EQ(result.rows.size(), 4u);
  for (const size_t firefox : {0u, 2u}) {
    EXPECT_EQ(result.rows[firefox].Sha256, firefoxHash);
    EXPECT_EQ(ShownPath(result.rows[firefox]),
              "/usr/lib/firefox/firefox (not from an installed package)");
  }
  EXPECT_EQ(result.rows[1].Sha256, "");
  EXPECT_EQ(result.rows[1].Mark, "");
  EXPECT_EQ(result.verdict, Verdict::Red);
  ASSERT_TRUE(result.suspicious.has_value());
  EXPECT_EQ(result.suspicious->KnownAs, "svchost (is putty.exe by its SHA-256)");
  EXPECT_EQ(result.rows.back().Mark, "(in a folder anyone can write)");

  // What was read of a process that ran the same file before under the same
  // identifier is not this one's.
  ImageFactsMap before;
  before[{4444, {1, 12}, 802}] = facts[{4444, {1, 12}, 903}];
  imageFacts = &before;
  const PassResult later = Run({Established("198.51.100.9:22", 4444)});
  EXPECT_EQ(later.verdict, Verdict::Yellow);
  EXPECT_EQ(later.rows.back().Sha256, "");
  imageFacts = &facts;

  // A match the keeper of the facts made once is taken as it is.
  facts[{4444, {1, 12}, 903}].knownTool = KnownToolMatch{};
  EXPECT_EQ(Run({Established("198.51.100.9:22", 4444)}).verdict, Verdict::Yellow);
}

// The loader run as the program ("ld.so /tmp/svchost"): the table names the
// loader, the image's facts name the program, and the row is the program's.
TEST_F(VerificationPass, AProgramRunThroughTheLoaderIsListedAndKnownAsItself) {
  const std::string puttyHash(64, 'a');
  const std::string loader = "/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2";
  table = {
      {"ld-linux-x86-64", loader, 800, 910, 1000, FileIdentity{1, 30}},
      {"ld-linux-x86-64", loader, 801, 911, 1000, FileIdentity{1, 30}},
      {"ld-linux-x86-64", loader, 802, 912, 1000, FileIdentity{1, 30}},
      {"ld-linux-x86-64", loader, 803, 913, 1000, FileIdentity{1, 30}},
  };
  const KnownTools tools(ParseKnownTools("sha256 " + puttyHash + " putty.exe", "list").tools);
  ImageFactsMap facts;
  facts[{800, {1, 30}, 910}] = {std::string(64, 'b'), "(run through the loader)", std::nullopt};
  facts[{800, {1, 30}, 910}].program = "/usr/bin/sleep";
  // Another user's, which could not be read: no hash, least of all the loader's.
  facts[{801, {1, 30}, 911}] = {"", "(hash not readable)", std::nullopt};
  facts[{801, {1, 30}, 911}].program = "/home/b/tool";
  facts[{802, {1, 30}, 912}] = {puttyHash, "(run through the loader)", std::nullopt};
  facts[{802, {1, 30}, 912}].program = "/tmp/svchost";
  facts[{803, {1, 30}, 913}] = {std::string(64, 'c'), "(run through the loader)", std::nullopt};
  facts[{803, {1, 30}, 913}].program = "/tmp/putty";
  knownTools = &tools;
  imageFacts = &facts;

  const PassResult result =
      Run({Established("203.0.113.5:443", 800), Established("203.0.113.6:443", 801),
           Established("198.51.100.9:22", 802)});
  ASSERT_EQ(result.rows.size(), 3u);
  EXPECT_EQ(Names(result), (std::vector<std::string>{"sleep", "tool", "svchost"}));
  EXPECT_EQ(ShownPath(result.rows[0]), "/usr/bin/sleep (run through the loader)");
  EXPECT_EQ(ShownPath(result.rows[1]), "/home/b/tool (hash not readable)");
  EXPECT_EQ(result.rows[1].Sha256, "");
  EXPECT_EQ(result.verdict, Verdict::Red);
  ASSERT_TRUE(result.suspicious);
  EXPECT_EQ(result.suspicious->KnownAs, "svchost (is putty.exe by its SHA-256)");
  EXPECT_EQ(ShownPath(*result.suspicious), "/tmp/svchost (run through the loader)");

  // A suspicious name is the program's, not the loader's.
  const PassResult byName = Run({Established("198.51.100.9:22", 803)});
  EXPECT_EQ(byName.verdict, Verdict::Red);
  ASSERT_TRUE(byName.suspicious);
  EXPECT_EQ(byName.suspicious->Name, "putty");
}

TEST_F(VerificationPass, RowsCarryWhatKillAndTheListsNeed) {
  const PassResult result =
      Run({Established("203.0.113.5:443", 4312), Established("[2001:db8::1]:22", 5000),
           Established("203.0.113.7:80", 0)});
  ASSERT_EQ(result.rows.size(), 3u);
  EXPECT_EQ(result.rows[0].ProcessId, "4312");
  EXPECT_EQ(result.rows[0].Endpoint, "203.0.113.5:443");
  EXPECT_EQ(result.rows[0].Path, "/usr/lib/firefox/firefox");
  EXPECT_EQ(result.rows[0].StartTime, 900u);
  EXPECT_EQ(result.rows[0].owner, Owner::Program);
  // A name with a line break and control characters stays one row.
  EXPECT_EQ(result.rows[1].Name, "evil\\x0arow\\x1b[2J");
  EXPECT_EQ(result.rows[1].Path, "/tmp/\\xff");
  EXPECT_EQ(result.rows[2].owner, Owner::NotVisible);
  EXPECT_EQ(result.rows[2].ProcessId, "0");
  EXPECT_EQ(result.rows[2].Path, "");
  EXPECT_EQ(result.rows[2].StartTime, std::nullopt);
}

TEST_F(VerificationPass, SuspiciousStopLogsNothingFromItsLineOn) {
  const PassResult result =
      Run({"", Established("203.0.113.5:443", 4312), Established("198.51.100.9:22", 4444),
           Established("203.0.113.77:443", 4312)});
  EXPECT_EQ(result.loggedLines, 2u);
  ASSERT_TRUE(result.suspicious);
  EXPECT_EQ(result.suspicious->Name, "putty");
  EXPECT_EQ(result.lastRemoteEndpoint, "198.51.100.9:22");
  EXPECT_EQ(result.rows.size(), 2u);
}

TEST_F(VerificationPass, RowsAlreadyListedKeepItFromGreen) {
  EXPECT_EQ(Run({Established("198.51.100.1:443", kOwnId)}, 1).verdict, Verdict::Yellow);
  EXPECT_EQ(Run({CaptureLine("TCP", "0.0.0.0:80", "0.0.0.0:0", "LISTENING", "1")}, 1).verdict,
            std::nullopt);
}

// Whether a socket counts depends on whether data can still flow and on who
// holds it, as the helper saw it.
TEST_F(VerificationPass, HalfClosedOrphanedAndUnheldSockets) {
  const std::string listen = CaptureLine("TCP", "0.0.0.0:22", "0.0.0.0:0", "LISTENING", "1");
  auto row = [](const char* state, uint32_t id) {
    return CaptureLine("TCP", "10.0.0.2:49200", "203.0.113.5:22", state, std::to_string(id));
  };
  struct Case {
    const char* what;
    std::string line;
    Holder holder;
    std::optional<Verdict> verdict;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"shut down for sending, still reading",
       row("FIN_WAIT_2", 4444),
       Holder::Process,
       Verdict::Red,
       {"putty"}},
      {"the server closed, the program still sends",
       row("CLOSE_WAIT", 4444),
       Holder::Process,
       Verdict::Red,
       {"putty"}},
      {"closing its sending half",
       row("FIN_WAIT_1", 4312),
       Holder::Process,
       Verdict::Yellow,
       {"firefox"}},
      {"closed by its program: the system finishes it",
       row("FIN_WAIT_2", 0),
       Holder::Orphan,
       Verdict::Green,
       {}},
      {"closed, waiting out the network", row("TIME_WAIT", 0), Holder::Orphan, Verdict::Green, {}},
      {"parked where no process holds it",
       row("ESTABLISHED", 0),
       Holder::None,
       Verdict::Yellow,
       {kHeldByNoProcessName}},
      {"its holder hidden from the user",
       row("ESTABLISHED", 0),
       Holder::Hidden,
       Verdict::Yellow,
       {kOwnerNotVisibleName}},
  };
  for (const Case& c : cases) {
    CaptureReport report = test::ReportOf({listen, c.line}, table);
    report.lines[1].holder = c.holder;
    const PassResult result = Run(report);
    EXPECT_EQ(result.verdict, c.verdict) << c.what;
    EXPECT_EQ(Names(result), c.names) << c.what;
    EXPECT_EQ(result.alertCount, c.names.size()) << c.what;
    EXPECT_EQ(result.heldByNoProcess, c.holder == Holder::None ? 1u : 0u) << c.what;
  }
}

TEST_F(VerificationPass, ARowOfAnotherNamespaceSaysWhichOneAndTheHelpersIdentityCounts) {
  // The helper read the holder's executable link: a process that renamed
  // itself ("sshd") is still the file it runs.
  table.push_back({"putty.exe", "/home/other/putty.exe", 8000, 908, 1001, FileIdentity{8, 9}});
  CaptureReport report = test::ReportOf({Established("203.0.113.5:22", 8000)}, table);
  report.lines[0].space = "netns box\x1b";
  const PassResult result = Run(report);
  ASSERT_TRUE(result.suspicious);
  EXPECT_EQ(result.suspicious->Name, "putty.exe");
  EXPECT_EQ(result.suspicious->Path, "/home/other/putty.exe");
  EXPECT_EQ(result.suspicious->Space, "netns box\\x1b");
  EXPECT_EQ(result.suspicious->StartTime, 908u);
}

TEST_F(VerificationPass, ConnectionsThatEndedUnseenAreListedAfterTheTableAndCounted) {
  const std::string listen = CaptureLine("TCP", "0.0.0.0:8080", "0.0.0.0:0", "LISTENING", "700");
  finishedEvents = {Made(1, 4312, "/usr/lib/firefox/firefox", 41000, "198.51.100.7:443"),
                    Made(2, 0, "", 8080, "192.0.2.9:50000"),  // made to our listener
                    Made(3, kOwnId, "/usr/bin/vantrel", 41001, "198.51.100.8:443")};
  finishedEvents[0].refused = true;
  finishedEvents[2].pathVerified = false;
  const PassResult result = Run({listen, Established("203.0.113.5:443", 4312)});
  ASSERT_EQ(Names(result), (std::vector<std::string>{"firefox", "firefox", "python3"}));
  EXPECT_EQ(result.verdict, Verdict::Yellow);
  EXPECT_EQ(result.alertCount, 4);  // our own is counted, never listed
  EXPECT_EQ(result.finishedRead, 3u);
  const ListedConnection& refused = result.rows[1];
  EXPECT_EQ(refused.seenBy, SeenBy::Event);
  EXPECT_EQ(refused.ProcessId, "4312");
  EXPECT_EQ(refused.StartTime, 990u);
  EXPECT_EQ(refused.Endpoint, "198.51.100.7:443");
  EXPECT_EQ(ShownPath(refused), "/usr/lib/firefox/firefox (refused)");
  const ListedConnection& accepted = result.rows[2];
  EXPECT_EQ(accepted.ProcessId, "700");
  EXPECT_EQ(ShownPath(accepted), "/usr/bin/python3 (ended 0.05 s)");
  EXPECT_EQ(result.rows[0].seenBy, SeenBy::Check);
}

TEST_F(VerificationPass, AConnectionToAPortThisComputerListensOnOrAcceptedIsIncoming) {
  const std::string listen = CaptureLine("TCP", "0.0.0.0:22", "0.0.0.0:0", "LISTENING", "700");
  // Made to the listener; made from here; told as accepted by the kernel,
  // whose port no socket of the table listens on any more.
  const std::string toUs =
      CaptureLine("TCP", "10.0.0.2:22", "198.51.100.7:50000", "ESTABLISHED", "700");
  const std::string fromUs =
      CaptureLine("TCP", "10.0.0.2:41000", "203.0.113.5:22", "ESTABLISHED", "4312");
  const std::string accepted =
      CaptureLine("TCP", "10.0.0.2:2222", "192.0.2.9:40000", "ESTABLISHED", "700");
  openEvents = {Made(1, 0, "", 2222, "192.0.2.9:40000")};
  finishedEvents = {Made(2, 0, "", 22, "192.0.2.10:40001"),  // accepted, then ended
                    Made(3, 4312, "/usr/lib/firefox/firefox", 41001, "198.51.100.7:443")};
  const PassResult result = Run({listen, toUs, fromUs, accepted});
  ASSERT_EQ(result.rows.size(), 5u);
  std::vector<bool> incoming;
  for (const ListedConnection& row : result.rows) incoming.push_back(row.incoming);
  EXPECT_EQ(incoming, (std::vector<bool>{true, false, true, true, false}));
}

TEST_F(VerificationPass, AToolWhoseConnectionEndedOrWasRefusedTurnsItRed) {
  for (const bool refused : {false, true}) {
    finishedEvents = {Made(1, 4312, "/usr/lib/firefox/firefox", 41000, "198.51.100.7:443"),
                      Made(2, 9999, "./putty.exe", 41001, "203.0.113.5:22"),
                      Made(3, 4312, "/usr/lib/firefox/firefox", 41002, "198.51.100.7:443")};
    finishedEvents[1].refused = refused;
    finishedEvents[1].pathVerified = false;
    finishedEvents[1].netns = 5;
    const PassResult result = Run({Established("203.0.113.9:443", 4312)});
    ASSERT_TRUE(result.suspicious);
    EXPECT_EQ(result.verdict, Verdict::Red);
    EXPECT_EQ(result.suspicious->Name, "putty.exe");
    EXPECT_EQ(ShownPath(*result.suspicious), std::string("./putty.exe (not verified) (net:[5]) (") +
                                                 (refused ? "refused" : "ended 0.05 s") + ")");
    // The one after it is left for the next check.
    EXPECT_EQ(result.finishedRead, 2u);
  }
}

TEST_F(VerificationPass, ARowNoProcessShowsTakesTheIdentityItsConnectionWasMadeWith) {
  const std::string parked =
      CaptureLine("TCP", "10.0.0.2:41000", "203.0.113.5:22", "ESTABLISHED", "0");
  const std::string seen =
      CaptureLine("TCP", "10.0.0.2:41001", "198.51.100.7:443", "ESTABLISHED", "4312");
  openEvents = {Made(1, 9999, "/tmp/putty.exe", 41000, "203.0.113.5:22"),
                Made(2, 4312, "/usr/lib/firefox/firefox", 41001, "198.51.100.7:443"),
                Made(3, 4312, "/usr/lib/firefox/firefox", 41002, "198.51.100.7:443")};
  CaptureReport report = test::ReportOf({seen, parked}, table);
  report.lines[1].holder = Holder::None;
  const PassResult result = Run(report);
  ASSERT_TRUE(result.suspicious);
  EXPECT_EQ(result.suspicious->Name, "putty.exe");
  EXPECT_EQ(result.suspicious->ProcessId, "9999");
  EXPECT_EQ(result.heldByNoProcess, 1u);
  // Both were listed by this check: neither is listed again when it ends.
  EXPECT_EQ(result.listedEnds, (std::unordered_set<std::string>{"10.0.0.2:41001 198.51.100.7:443",
                                                                "10.0.0.2:41000 203.0.113.5:22"}));

  // A process the user may not see (hidepid) stays unnamed.
  finishedEvents = {Made(4, 0, "", 41003, "203.0.113.5:22")};
  finishedEvents[0].accepted = false;
  const PassResult hidden = Run({Established("203.0.113.9:443", 4312)});
  ASSERT_EQ(Names(hidden), (std::vector<std::string>{"firefox", kOwnerNotVisibleName}));
  EXPECT_EQ(hidden.rows[1].owner, Owner::NotVisible);
}

}  // namespace
}  // namespace kv::core
