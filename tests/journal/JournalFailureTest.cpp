// What a journal that cannot be written does to the program: nothing but a
// failure said once. And what a kill does to the journal: nothing either.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <set>

#include "journal/JournalFixture.h"
#include "journal/JournalWriter.h"
#include "support/InChild.h"

namespace kv::journal::test {
namespace {

using kv::test::Succeeded;

// Every record gets its own index in both its third and fourth argument, so the journal counts
// count separate connections.
std::vector<core::JournalRecord> Many(const std::string& program, int count) {
  std::vector<core::JournalRecord> open;
  for (int i = 0; i < count; ++i) {
    open.push_back(
        Connection(program, "192.0.2.8", static_cast<uint16_t>(i), static_cast<uint32_t>(i)));
  }
  return open;
}

// Opens file with default settings through the writer's open callback. A failed Start is recorded
// as a test failure.
std::unique_ptr<JournalWriter> StartWriter(const std::string& file) {
  std::unique_ptr<JournalWriter> writer;
  EXPECT_TRUE(Succeeded(
      JournalWriter::Start([file](Journal* journal) { return journal->Open(file, {}); }, &writer)));
  return writer;
}

using kv::test::InChild;

// The child reports each check index through the pipe only after RecordCheck has returned. Every
// index the parent hears of must therefore still be in the journal after a SIGKILL at any moment.
TEST_F(JournalTest, AKillMidWriteLosesNothingCommitted) {
  int committed[2];
  ASSERT_EQ(pipe(committed), 0);
  const pid_t child = fork();
  // The child leaves only through _exit, so the test framework's exit handlers never run in it.
  if (child == 0) {
    close(committed[0]);
    Journal journal;
    if (!journal.Open(file_, {})) _exit(1);
    // About 1,000 checks a second, each with a connection of its own; each
    // is told to the parent once it is committed.
    for (uint32_t i = 0;; ++i) {
      if (!journal.RecordCheck(kMorning + i,
                               {Connection("p" + std::to_string(i), "192.0.2.1", 1, i)}))
        _exit(1);
      if (write(committed[1], &i, sizeof i) != sizeof i) _exit(1);
      usleep(1000);
    }
  }
  // With its own write end closed, the parent's reads return end of file once the child is dead,
  // instead of blocking.
  close(committed[1]);
  std::set<uint32_t> told;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  uint32_t i = 0;
  while (std::chrono::steady_clock::now() < until && read(committed[0], &i, sizeof i) == sizeof i)
    told.insert(i);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // A normal exit here would mean the child hit its _exit(1) on an error, not that the kill
  // landed.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
  while (read(committed[0], &i, sizeof i) == sizeof i) told.insert(i);
  close(committed[0]);
  // Fewer than 300 committed checks in 1.5 seconds would make a kill in the middle of a write
  // unlikely.
  ASSERT_GT(told.size(), 300u) << "too few writes to catch one in the middle";

  Journal reopened;
  ASSERT_TRUE(Succeeded(reopened.Open(file_, {})));
  EXPECT_EQ(Query(file_, "PRAGMA integrity_check"), "ok");
  std::set<uint32_t> kept;
  const std::string pids = Query(file_, "SELECT pid FROM connection_seen");
  // The pids come back one per line. std::min turns the missing newline after the last one (npos)
  // into the string's end.
  for (size_t at = 0; at < pids.size();) {
    const size_t end = std::min(pids.find('\n', at), pids.size());
    kept.insert(static_cast<uint32_t>(std::stoul(pids.substr(at, end - at))));
    at = end + 1;
  }
  for (const uint32_t one : told) ASSERT_TRUE(kept.count(one)) << "check " << one << " was lost";
}

TEST_F(JournalTest, AFullDiskIsSaidOnceAndTheNextWriteTriesAgain) {
  // The file size limit and the signal setting apply to the whole process, so both are changed
  // inside the InChild callback.
  const std::string failure = InChild([this] {
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
    // process.
    signal(SIGXFSZ, SIG_IGN);
    auto writer = StartWriter(file_);
    writer->SubmitCheck(kMorning, Many("small", 5));
    writer->Flush();
    if (writer->TakeNewFailure()) return std::string("the first write failed");
    // No byte more may be written to any file.
    struct stat wal {};
    stat((file_ + "-wal").c_str(), &wal);
    // getrlimit overwrites this value. The soft limit is then pinned at the write-ahead log's
    // current size, so the log cannot grow, and the old soft limit is kept for restoring.
    rlimit limit{static_cast<rlim_t>(wal.st_size), RLIM_INFINITY};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t was = limit.rlim_cur;
    limit.rlim_cur = static_cast<rlim_t>(wal.st_size);
    setrlimit(RLIMIT_FSIZE, &limit);
    const auto big = Many("big", 2000);
    writer->SubmitCheck(kMorning + 1, big);
    writer->Flush();
    const auto told = writer->TakeNewFailure();
    if (!told) return std::string("a full disk was not told");
    // Either wording is accepted as a sign of a full disk.
    if (told->text().find("full") == std::string::npos &&
        told->text().find("disk I/O") == std::string::npos) {
      return "not a full disk: " + told->text();
    }
    // The same failure again must stay silent, so a full disk is reported only once.
    writer->SubmitCheck(kMorning + 2, big);
    writer->Flush();
    if (writer->TakeNewFailure()) return std::string("the same failure was told twice");
    limit.rlim_cur = was;
    setrlimit(RLIMIT_FSIZE, &limit);
    // With the old limit back, this write must succeed, which is where the 2000 'big' rows counted
    // below come from.
    writer->SubmitCheck(kMorning + 3, big);
    writer->Flush();
    if (const auto again = writer->TakeNewFailure()) return "with room again: " + again->text();
    return std::string();
  });
  EXPECT_EQ(failure, "");
  EXPECT_EQ(Query(file_, "SELECT count(*) FROM connection_seen WHERE program = 'big'"), "2000");
  EXPECT_EQ(Query(file_, "PRAGMA integrity_check"), "ok");
}

// No other connection to the file may stay open in the process here:
// SQLite would hand the new one that connection's descriptor, opened for
// writing before the rights changed.
TEST(JournalFailure, AReadOnlyJournalIsSaidOnceAndWrittenWhenItCanBeAgain) {
  kv::test::TempDir place("kv journal");
  const std::string dir = place.path();
  const std::string file_ = place.File("journal.sqlite");
  const std::string failure = InChild([file_, dir] {
    // Root writes where the rights say no: a read-only mount of the
    // directory, in a mount namespace of this child's own, says no to root.
    const bool root = geteuid() == 0;
    // Root ignores file rights, so a read-only bind mount is used instead. The recursive private
    // remount keeps mounts made here from spreading outside this namespace.
    if (root && (unshare(CLONE_NEWNS) != 0 ||
                 mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)) {
      return std::string("skip: no mount namespace of its own");
    }
    // For root, this bind-mounts the directory onto itself and remounts it read-only, or unmounts
    // it to undo that. For other users, it toggles the file between 0400 and 0600 and the
    // directory between 0500 and 0700.
    const auto readOnly = [&](bool on) {
      if (root) {
        if (on) {
          return mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                 mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
                     0;
        }
        return umount(dir.c_str()) == 0;
      }
      return chmod(file_.c_str(), on ? 0400 : 0600) == 0 &&
             chmod(dir.c_str(), on ? 0500 : 0700) == 0;
    };
    {
      // This writer is destroyed at the end of the block, so its connection to the file is closed
      // before the rights change.
      auto writer = StartWriter(file_);
      writer->SubmitCheck(kMorning, Many("before", 3));
      writer->Flush();
      if (writer->TakeNewFailure()) return std::string("the first write failed");
    }
    if (!readOnly(true)) return std::string("cannot make the journal read-only");
    auto writer = StartWriter(file_);
    writer->SubmitCheck(kMorning + 1, Many("during", 3));
    writer->Flush();
    const auto told = writer->TakeNewFailure();
    if (!told) return std::string("a read-only journal was not told");
    writer->SubmitCheck(kMorning + 2, Many("during", 3));
    writer->Flush();
    if (writer->TakeNewFailure()) return std::string("the same failure was told twice");
    if (!readOnly(false)) return std::string("cannot make the journal writable again");
    writer->SubmitCheck(kMorning + 3, Many("after", 3));
    writer->Flush();
    if (const auto again = writer->TakeNewFailure()) return "writable again: " + again->text();
    return std::string();
  });
  // The prefix "skip: " is 6 characters long, and the reason follows it.
  if (failure.rfind("skip: ", 0) == 0) GTEST_SKIP() << failure.substr(6);
  EXPECT_EQ(failure, "");
  // No 'during' rows appear, because both checks made while the journal was read-only were
  // refused.
  EXPECT_EQ(
      Query(file_,
            "SELECT program, count(*) FROM connection_seen GROUP BY program ORDER BY program"),
      "after|3\nbefore|3");
}

TEST_F(JournalTest, ALockedJournalNeverHoldsTheWindowAndIsWrittenOnceFree) {
  auto writer = StartWriter(file_);
  writer->SubmitCheck(kMorning, Many("before", 3));
  writer->Flush();
  ASSERT_FALSE(writer->TakeNewFailure());
  // Another program holds the journal's write lock.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
  // BEGIN EXCLUSIVE takes the write lock from this second connection until the rollback below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= 3; ++i) writer->SubmitCheck(kMorning + i, Many("during", 500));
  const auto handed = std::chrono::steady_clock::now() - start;
  // Handing over three checks of 500 connections must take under 20 ms, so SubmitCheck must not
  // wait for the database.
  EXPECT_LT(handed, std::chrono::milliseconds(20)) << "the window waited for the journal";
  writer->Flush();
  const auto told = writer->TakeNewFailure();
  ASSERT_TRUE(told);
  EXPECT_NE(told->text().find("locked"), std::string::npos) << told->text();
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Once the lock is released, the next check writes its 500 'during' connections.
  writer->SubmitCheck(kMorning + 4, Many("during", 500));
  writer->Flush();
  EXPECT_FALSE(writer->TakeNewFailure());
  EXPECT_EQ(Query(file_, "SELECT count(*) FROM connection_seen WHERE program = 'during'"), "500");
}

}  // namespace
}  // namespace kv::journal::test
