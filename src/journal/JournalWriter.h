#pragma once
// The journal written off the window's thread: the window hands each check
// (or batch of kernel events) to a queue and goes on at once; a thread of
// the writer's own writes them in order. The window never waits on the
// database, locked or slow as it may be.
//
// The writer opens the user's journal itself, on its thread, and opens it
// again before the next write after any failure (a read-only file made
// writable again, a full disk with room again, a lock let go). A failure is
// handed out once, when writing starts to fail: the caller says it once on
// the message line, and the monitoring goes on.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/JournalRecord.h"
#include "core/JournalSettings.h"
#include "platform/Status.h"

namespace kv::journal {

class Journal;

class JournalWriter {
 public:
  // How the writer gets its journal, on its own thread: opened (or failed).
  // The program's is Journal::OpenUsersJournal; tests open one of theirs.
  using Opener = std::function<platform::Status(Journal*)>;

  // Called on the writer's thread with each first contact as it is
  // written (the program's writes it to the system log: a log that is slow
  // to take it then holds no window).
  using FirstContactSink = std::function<void(const core::JournalRecord&)>;

  // Starts the writer's thread. *writer is empty on failure (no thread could
  // be had: platform::StartThread), which then says why. Without a sink,
  // first contacts wait for TakeFirstContacts.
  static platform::Status Start(Opener opener, std::unique_ptr<JournalWriter>* writer,
                                FirstContactSink sink = {});
  // The user's journal with the settings given.
  static Opener UsersJournal(const core::JournalSettings& settings);

  // Writes what is queued, then ends the thread.
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // A check's connections at `at` (seconds since 1970 UTC). Never waits on
  // the writing. When writes fail for long, the oldest queued work is
  // dropped past kMostQueued.
  void SubmitCheck(int64_t at, std::vector<core::JournalRecord> records);
  // Kernel events at `at` (Journal::RecordEvents).
  void SubmitEvents(int64_t at, std::vector<core::JournalRecord> records);
  // Prunes the journal (Journal::Prune) in its turn.
  void SubmitPrune(int64_t now);

  // The failure of a write, when writing has started to fail since the last
  // call (after a success, or at the start): one message for a run of
  // failures. Empty while it writes, or while it goes on failing.
  std::optional<platform::Status> TakeNewFailure();
  // The records whose program talked to their remote endpoint for the
  // first time, found since the last call (when no sink takes them).
  std::vector<core::JournalRecord> TakeFirstContacts();

  // Waits until everything submitted so far is written or failed (tests,
  // and the program's end).
  void Flush();

  static constexpr size_t kMostQueued = 120;

 private:
  struct Work {
    enum class Kind { Check, Events, Prune } kind;
    int64_t at = 0;
    std::vector<core::JournalRecord> records;
  };

  JournalWriter(Opener opener, FirstContactSink sink);
  void Submit(Work work);
  void Run();
  platform::Status Do(const Work& work, std::vector<core::JournalRecord>* firstContacts);

  Opener opener_;
  FirstContactSink sink_;
  std::unique_ptr<Journal> journal_;  // the writer thread's alone
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Work> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  bool failing_ = false;
  std::optional<platform::Status> newFailure_;
  std::vector<core::JournalRecord> firstContacts_;
  std::thread thread_;
};

}  // namespace kv::journal
