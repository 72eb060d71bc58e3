// The journal, the evidence bundle and the event log on Windows: SQLite
// built for Windows writes and reads a real file, the bundle's manifest
// names each file's digest, and the Application event log takes an entry.
#include <gtest/gtest.h>

#include "core/UtcTime.h"
#include "evidence/EvidenceBundle.h"
#include "journal/Journal.h"
#include "platform/Digest.h"
#include "platform/SystemLog.h"
#include "support/StatusAssertions.h"
#include "support/WinTestSupport.h"

namespace kv {
namespace {

using test::Succeeded;

core::JournalRecord Connection(const std::string& program, uint16_t localPort) {
  core::JournalRecord r;
  r.program = program;
  r.path = "C:\\Program Files\\" + program;
  r.pid = 1234;
  r.processStart = 5678;
  r.remoteAddress = "192.0.2.5";
  r.remotePort = 443;
  r.localPort = localPort;
  return r;
}

TEST(Journal, WritesAndReadsARealFile) {
  test::TempDir dir("kv journal");
  constexpr int64_t at = 1'800'000'000;
  {
    journal::Journal journal;
    ASSERT_TRUE(Succeeded(journal.Open(dir.File("journal.sqlite"), {})));
    std::vector<core::JournalRecord> firsts;
    ASSERT_TRUE(Succeeded(journal.RecordCheck(at, {Connection("app.exe", 1)}, &firsts)));
    ASSERT_TRUE(Succeeded(
        journal.RecordCheck(at + 1, {Connection("app.exe", 1), Connection("app.exe", 2)})));
    EXPECT_EQ(firsts.size(), 1u);
  }
  journal::Journal reopened;
  ASSERT_TRUE(Succeeded(reopened.Open(dir.File("journal.sqlite"), {})));
  std::vector<core::HistoryGroup> groups;
  ASSERT_TRUE(Succeeded(reopened.History({at - 60, at + 60, "APP", 0, 10}, &groups)));
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].connections, 2);
  EXPECT_TRUE(groups[0].isNew);
  EXPECT_EQ(groups[0].firstSeen, core::UtcText(at));
}

TEST(EvidenceBundle, WritesEveryFileAndItsDigest) {
  test::TempDir dir("kv evidence");
  evidence::EvidenceInput input;
  input.at = 1'797'176'542;
  input.traceRows = {"1  1 ms  192.0.2.1"};
  input.captureText = "capture";
  input.host = platform::ReadHostFacts(input.at);
  evidence::EvidenceBundle bundle;
  ASSERT_TRUE(Succeeded(evidence::WriteEvidenceBundle(dir.path(), input, &bundle)));
  EXPECT_EQ(bundle.folder, dir.path() + "\\kelvaro-evidence-20261213T154222Z");
  const auto manifest = test::ReadIfThere(bundle.folder + "\\MANIFEST.sha256");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(bundle.manifestSha256, platform::Sha256Hex(*manifest));
  const auto trace = test::ReadIfThere(bundle.folder + "\\trace.log");
  ASSERT_TRUE(trace);
  EXPECT_NE(manifest->find(platform::Sha256Hex(*trace) + "  trace.log\n"), std::string::npos);
  EXPECT_FALSE(input.host.executableSha256.empty());
}

TEST(SystemLog, TheApplicationEventLogTakesAnEntry) {
  EXPECT_TRUE(
      Succeeded(platform::WriteSystemLog(core::FirstContactEntry(Connection("app.exe", 1)))));
}

}  // namespace
}  // namespace kv
