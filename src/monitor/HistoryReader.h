#pragma once
// Reads the user's journal for the history window on a thread of its own, so
// a long answer never holds the window: the window asks and goes on, and
// each answer comes back through the event loop of the object that asked.
//
// The reader opens the journal only to read it, beside the program's writer
// (journal::Journal::OpenUsersJournalToRead); a journal that cannot be
// opened (not made yet, refused) is the answer's failure, and the next
// question tries again. Only the newest question for groups waits its turn:
// one the user has typed past is dropped unasked.

#include <QMetaObject>
#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/History.h"
#include "core/JournalRecord.h"
#include "platform/Status.h"

namespace kv::monitor {

// The journal as the history reads it; one thread at a time. A build without
// SQLite has one that always fails and says why.
class HistoryJournal {
 public:
  HistoryJournal();
  ~HistoryJournal();
  HistoryJournal(const HistoryJournal&) = delete;
  HistoryJournal& operator=(const HistoryJournal&) = delete;

  // One page of groups (Journal::History), opening the journal first when
  // it is not open.
  platform::Status Groups(const core::HistoryQuery& query, std::vector<core::HistoryGroup>* groups);
  // Every row behind the groups of query (Journal::HistoryRows).
  platform::Status Rows(const core::HistoryQuery& query, std::vector<core::JournalRow>* rows);

 private:
  struct Open;
  platform::Status Opened();
  std::unique_ptr<Open> open_;
};

class HistoryReader {
 public:
  using GroupsAnswer =
      std::function<void(const platform::Status&, std::vector<core::HistoryGroup>)>;
  using RowsAnswer = std::function<void(const platform::Status&, std::vector<core::JournalRow>)>;

  // context receives the answers (on its thread) and must outlive the reader.
  explicit HistoryReader(QObject& context);
  // Waits for the question being read, if any; the others are dropped.
  ~HistoryReader();
  HistoryReader(const HistoryReader&) = delete;
  HistoryReader& operator=(const HistoryReader&) = delete;

  // A page of groups; replaces a question for groups not read yet.
  void AskGroups(const core::HistoryQuery& query, GroupsAnswer answer);
  // Every row of the question, for an export.
  void AskRows(const core::HistoryQuery& query, RowsAnswer answer);

 private:
  struct Job {
    bool groups = false;
    // Reads and delivers; with no journal (no thread), delivers the failure.
    std::function<void(HistoryJournal*, platform::Status)> run;
  };
  void Queue(Job job);
  void Run();
  // Hands answer to the context's thread.
  template <typename Answer>
  void Deliver(Answer answer) {
    QMetaObject::invokeMethod(&context_, std::move(answer), Qt::QueuedConnection);
  }

  QObject& context_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  bool started_ = false;
  platform::Status threadStarted_;
  std::thread thread_;
};

}  // namespace kv::monitor
