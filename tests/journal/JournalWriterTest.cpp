/*
 * Checks that a JournalWriter runs journal work on a thread of its own, handing each first contact
 * to its sink there and writing all queued work before it is destroyed. Also checks that journal
 * settings are read from the user's configuration directory: defaults when no file exists, and a
 * report naming the line of any value that cannot be read.
 */
#include <atomic>
#include <filesystem>
#include <fstream>

#include "journal/JournalFixture.h"
#include "journal/JournalWriter.h"
#include "journal/SettingsFile.h"
#include "support/ScopedVariable.h"

namespace kv::journal::test {
namespace {

using kv::test::Succeeded;

TEST(JournalWriter, HandsFirstContactsToItsSinkOnItsOwnThread) {
  kv::test::TempDir dir("kv journal");
  const std::string file = dir.File("journal.sqlite");
  std::vector<std::string> told;  // written by the writer's thread alone until Flush
  // The sink compares its calling thread with this test thread's id, so any call made on the
  // test's thread shows up as onWindowThread.
  std::thread::id window = std::this_thread::get_id();
  std::atomic<bool> onWindowThread{false};
  std::unique_ptr<JournalWriter> writer;
  ASSERT_TRUE(Succeeded(
      JournalWriter::Start([file](Journal* journal) { return journal->Open(file, {}); }, &writer,
                           [&](const core::JournalRecord& r) {
                             if (std::this_thread::get_id() == window) onWindowThread = true;
                             told.push_back(r.program + " " + r.remoteAddress);
                           })));
  writer->SubmitCheck(kMorning, {Connection("a", "192.0.2.1", 1), Connection("b", "192.0.2.2", 2)});
  writer->SubmitCheck(kMorning + 1,
                      {Connection("a", "192.0.2.1", 1), Connection("a", "192.0.2.3", 3)});
  writer->SubmitPrune(kMorning + 2);
  writer->Flush();
  EXPECT_FALSE(onWindowThread);
  EXPECT_EQ(told, (std::vector<std::string>{"a 192.0.2.1", "b 192.0.2.2", "a 192.0.2.3"}));
  // Contacts given to the sink are not also kept for taking.
  EXPECT_TRUE(writer->TakeFirstContacts().empty());
  EXPECT_FALSE(writer->TakeNewFailure());
  // Submitted work is written before the writer goes.
  writer->SubmitCheck(kMorning + 3, {Connection("c", "192.0.2.4", 4)});
  // Four rows: a to .1, b to .2, a to .3, and c to .4, written only because destroying the writer
  // drains its queue.
  writer.reset();
  EXPECT_EQ(Query(file, "SELECT count(*) FROM connection_seen"), "4");
}

TEST(JournalSettingsFile, ComesFromTheUsersConfigurationDirectory) {
  kv::test::TempDir dir("kv config");
  // Points the configuration directory at the temporary one for this test alone.
  kv::test::ScopedVariable config("XDG_CONFIG_HOME", dir.path().c_str());
  std::string problem;
  EXPECT_EQ(ReadJournalSettings(&problem).maxDays, 90);  // no file: the defaults
  EXPECT_EQ(problem, "");
  std::filesystem::create_directory(dir.File("kelvaro"));
  std::ofstream(dir.File("kelvaro/kelvaro.conf"))
      << "journal_max_days = 7\njournal_max_megabytes = x\n";
  const core::JournalSettings settings = ReadJournalSettings(&problem);
  EXPECT_EQ(settings.maxDays, 7);
  EXPECT_EQ(settings.maxBytes, 200LL << 20);
  EXPECT_NE(problem.find("kelvaro.conf: line 2"), std::string::npos) << problem;
}

}  // namespace
}  // namespace kv::journal::test
