/*
 * Each question becomes a Job queued under the mutex for one reader thread, which is started by
 * the first question and owns the only HistoryJournal. Run takes the jobs one at a time, reads
 * them without the lock and hands each answer through Deliver to the context's event loop. Where
 * no thread could be started, Queue runs the job at once with the start failure as the answer.
 */
#include "monitor/HistoryReader.h"

#include "platform/Threads.h"

namespace kv::monitor {

HistoryReader::HistoryReader(QObject& context) : context_(context) {}

HistoryReader::~HistoryReader() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void HistoryReader::AskGroups(const core::HistoryQuery& query, GroupsAnswer answer) {
  Queue({true,
         [this, query, answer = std::move(answer)](HistoryJournal* journal, platform::Status read) {
           std::vector<core::HistoryGroup> groups;
           // With no journal, read stays the failure Queue passed in, and groups stays empty.
           if (journal != nullptr) read = journal->Groups(query, &groups);
           Deliver([answer, read, groups = std::move(groups)]() mutable {
             answer(read, std::move(groups));
           });
         }});
}

void HistoryReader::AskRows(const core::HistoryQuery& query, RowsAnswer answer) {
  Queue({false,
         [this, query, answer = std::move(answer)](HistoryJournal* journal, platform::Status read) {
           std::vector<core::JournalRow> rows;
           if (journal != nullptr) read = journal->Rows(query, &rows);
           Deliver(
               [answer, read, rows = std::move(rows)]() mutable { answer(read, std::move(rows)); });
         }});
}

void HistoryReader::Queue(Job job) {
  {
    const std::lock_guard lock(mutex_);
    // started_ allows a single start attempt: a failed one leaves threadStarted_ failed for good,
    // and every later job is answered with that failure.
    if (!started_) {
      started_ = true;
      // The thread is started by the first question: a window that is only
      // opened and closed costs none.
      threadStarted_ = platform::StartThread(&thread_, [this] { Run(); });
    }
    if (threadStarted_) {
      // Only a groups question not yet taken is dropped; the one being read finishes, and rows
      // questions are never dropped.
      if (job.groups) std::erase_if(jobs_, [](const Job& queued) { return queued.groups; });
      jobs_.push_back(std::move(job));
    }
  }
  if (threadStarted_) {
    wake_.notify_one();
  } else {
    // No thread to read on: the asker hears why, through the event loop all
    // the same.
    job.run(nullptr, threadStarted_);
  }
}

void HistoryReader::Run() {
  // Opened by the first job and kept open for the later ones; a failed open is tried again by the
  // next job.
  HistoryJournal journal;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Questions still queued are left unanswered; the destructor has already cleared them.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job.run(&journal, {});
  }
}

}  // namespace kv::monitor
