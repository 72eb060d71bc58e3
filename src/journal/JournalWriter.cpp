/*
 * Runs one thread that takes Work from a bounded queue under mutex_ and writes it to a Journal of
 * its own. The journal is opened on demand through the opener, and made afresh after any failed
 * write so the next item opens it again. Submit drops the oldest item past kMostQueued and wakes
 * the thread; Flush waits for an empty queue with nothing in hand; the destructor sets stopping_
 * and joins, and the thread writes what is left first. First contacts go to the sink on the
 * writer's thread, or wait for TakeFirstContacts.
 */
#include "journal/JournalWriter.h"

#include "journal/Journal.h"
#include "platform/Threads.h"

namespace kv::journal {

JournalWriter::JournalWriter(Opener opener, FirstContactSink sink)
    : opener_(std::move(opener)), sink_(std::move(sink)), journal_(std::make_unique<Journal>()) {}

JournalWriter::Opener JournalWriter::UsersJournal(const core::JournalSettings& settings) {
  return [settings](Journal* journal) { return journal->OpenUsersJournal(settings); };
}

platform::Status JournalWriter::Start(Opener opener, std::unique_ptr<JournalWriter>* writer,
                                      FirstContactSink sink) {
  // The writer exists before its thread, which gets a plain pointer to it. It reaches *writer only
  // once the thread started; when StartThread fails, the destructor finds thread_ not joinable and
  // only frees it.
  std::unique_ptr<JournalWriter> made(new JournalWriter(std::move(opener), std::move(sink)));
  JournalWriter* running = made.get();
  platform::Status started = platform::StartThread(&made->thread_, [running] { running->Run(); });
  if (started) *writer = std::move(made);
  return started;
}

JournalWriter::~JournalWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void JournalWriter::Submit(Work work) {
  {
    std::lock_guard lock(mutex_);
    // A full queue loses its oldest item, so a journal that keeps failing holds at most
    // kMostQueued items.
    if (queue_.size() >= kMostQueued) queue_.pop_front();
    queue_.push_back(std::move(work));
  }
  changed_.notify_all();
}

void JournalWriter::SubmitCheck(int64_t at, std::vector<core::JournalRecord> records) {
  Submit({Work::Kind::Check, at, std::move(records)});
}

void JournalWriter::SubmitEvents(int64_t at, std::vector<core::JournalRecord> records) {
  Submit({Work::Kind::Events, at, std::move(records)});
}

void JournalWriter::SubmitPrune(int64_t now) { Submit({Work::Kind::Prune, now, {}}); }

std::optional<platform::Status> JournalWriter::TakeNewFailure() {
  std::lock_guard lock(mutex_);
  std::optional<platform::Status> failure;
  failure.swap(newFailure_);
  return failure;
}

std::vector<core::JournalRecord> JournalWriter::TakeFirstContacts() {
  std::lock_guard lock(mutex_);
  return std::exchange(firstContacts_, {});
}

void JournalWriter::Flush() {
  std::unique_lock lock(mutex_);
  // Both are needed: an empty queue alone would miss the item Run has taken and is writing while
  // busy_.
  changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

platform::Status JournalWriter::Do(const Work& work,
                                   std::vector<core::JournalRecord>* firstContacts) {
  // A closed journal is opened before every item until an open succeeds; an open that fails fails
  // that item.
  if (!journal_->IsOpen()) {
    if (platform::Status opened = opener_(journal_.get()); !opened) return opened;
  }
  switch (work.kind) {
    case Work::Kind::Check:
      return journal_->RecordCheck(work.at, work.records, firstContacts);
    case Work::Kind::Events:
      return journal_->RecordEvents(work.at, work.records, firstContacts);
    case Work::Kind::Prune:
      return journal_->Prune(work.at);
  }
  return {};
}

void JournalWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, with everything written
    Work work = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // The lock is let go while writing, so Submit and the Take calls never wait on the database.
    lock.unlock();
    std::vector<core::JournalRecord> firsts;
    platform::Status done = Do(work, &firsts);
    // After a failure the file is opened anew for the next write: a handle
    // that went read-only, or lost its lock, does not mend by itself.
    if (!done) journal_ = std::make_unique<Journal>();
    // With a sink, first contacts go to it here, outside the lock, and firsts is emptied so none
    // are also kept below.
    if (sink_) {
      for (const core::JournalRecord& first : firsts) sink_(first);
      firsts.clear();
    }
    lock.lock();
    busy_ = false;
    firstContacts_.insert(firstContacts_.end(), firsts.begin(), firsts.end());
    // A failure is kept only when the item before succeeded (or at the start): one message for a
    // run of failures. A success clears failing_, and TakeNewFailure empties newFailure_.
    if (!done && !failing_) newFailure_ = done;
    failing_ = !done;
    // Wakes Flush as well as the loop's own wait.
    changed_.notify_all();
  }
}

}  // namespace kv::journal
