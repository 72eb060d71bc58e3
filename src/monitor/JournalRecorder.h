#pragma once
// Keeps what each check saw in the user's journal (journal/JournalWriter.h,
// written on a thread of its own: a check never waits for the disk), and
// tells the system log of red alerts and of each program talking to a
// remote endpoint for the first time, so the log collectors people already
// run gather them.
//
// A journal that cannot be opened or written is said once on the message
// line (and again only after it worked in between); the checks go on.

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

#include "core/JournalRecord.h"
#include "core/ListedConnection.h"
#include "platform/Status.h"

namespace kv::journal {
class JournalWriter;
}

namespace kv::monitor {

class ConnectionMonitor;

// One listed connection as the journal keeps it; suspicious when it is the
// known tool that turned the window red.
core::JournalRecord JournalRecordOf(const core::ListedConnection& row, bool suspicious);

// Every row of the user's journal for program or for remoteAddress, oldest
// first, read beside the writer (nothing is changed). A failure says why
// (no journal kept, none made yet, or it cannot be read).
platform::Status JournalRowsAbout(const std::string& program, const std::string& remoteAddress,
                                  std::vector<core::JournalRow>* rows);

class JournalRecorder : public QObject {
  Q_OBJECT
 public:
  // Records every check of monitor from Start on; the monitor tells its
  // failures.
  explicit JournalRecorder(ConnectionMonitor& monitor);
  ~JournalRecorder() override;

  // Opens the user's journal (its bounds from kelvaro.conf) on the writer's
  // thread and prunes it now and every hour.
  void Start();

 private:
  void Record(const std::vector<core::ListedConnection>& rows, bool suspicious);
  void Tell(const std::string& what);

  ConnectionMonitor& monitor_;
  std::unique_ptr<journal::JournalWriter> writer_;
  QTimer prune_;
};

}  // namespace kv::monitor
