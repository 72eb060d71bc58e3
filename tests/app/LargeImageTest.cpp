// A program of 200 MB, connected: the window never waits for its SHA-256.
// The first check lists it before its hash is known; while the image is
// being read (open in the application for it), the window goes on answering
// the user: a timer fires, a click on its row chooses it, and the path
// list's "Look up its SHA-256 on the web" says the hash is not known yet.
// Once the hash is read, a later check's row has it, and the look-up opens
// the page for it. Order and outcome are asserted, never a duration.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TrustFixture.h"
#include "UserGestures.h"
#include "actions/WebLookups.h"
#include "monitor/ConnectionMonitor.h"
#include "platform/ImageHash.h"
#include "support/Controls.h"
#include "ui/FindControl.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

using LargeImageIdentity = TrustTest;

constexpr uint64_t kProgramBytes = 200ull << 20;
constexpr int kWaitMs = 60000;  // for the hash of 200 MB read from the disk, under ASan too

// Pads the program at path to size bytes, each MiB unlike the others (the
// loader maps only what its headers name, so it runs as before), and leaves
// none of it in the page cache: its hash is then read from the disk.
bool PadProgram(const std::string& path, uint64_t size, std::string* sha256) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return false;
  // Filled once, each block then told by its offset at its start: no loop
  // over every byte, which the sanitizers' build would make slow.
  std::vector<char> block(1 << 20, 'k');
  bool written = true;
  for (uint64_t at = std::filesystem::file_size(path); written && at < size;) {
    const std::string mark = "kv large image, at " + std::to_string(at) + " ";
    std::copy(mark.begin(), mark.end(), block.begin());
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(block.size(), size - at));
    written = write(fd, block.data(), piece) == static_cast<ssize_t>(piece);
    at += piece;
  }
  written = written && fdatasync(fd) == 0;
  close(fd);
  if (!written || !platform::Sha256OfFile(path, sha256).ok()) return false;
  const int again = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (again >= 0) {
    posix_fadvise(again, 0, 0, POSIX_FADV_DONTNEED);
    close(again);
  }
  return true;
}

// True while this process holds path open: the image worker reads a
// program's file from the moment it opens it for hashing to the last block.
bool OpenHere(const std::string& path) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    if (std::filesystem::read_symlink(entry.path(), error) == path) return true;
  }
  return false;
}

// The path list's "Look up its SHA-256 on the web", as its menu triggers it.
void LookUpHash(ui::Form1& form) {
  for (QAction* action : FindControl<QListWidget>(form, kPathList)->actions()) {
    if (action->text() == "Look up its SHA-256 on the web") action->trigger();
  }
}

// The SHA-256 the listed rows carry for process pid; empty when none does.
std::string ListedSha256(const monitor::MainWindowState& state, const std::string& pid) {
  for (size_t row = 0; row < state.Listed.ConnectionCount(); ++row) {
    const core::ListedConnection* listed = state.Listed.ConnectionAt(static_cast<int>(row));
    if (listed->ProcessId == pid) return listed->Sha256;
  }
  return {};
}

TEST_F(LargeImageIdentity, TheWindowAnswersWhileA200MegabyteProgramIsHashed) {
  const std::string program = ClientNamed("kvlarge");
  std::string sha256;
  ASSERT_TRUE(PadProgram(program, kProgramBytes, &sha256));
  const pid_t client = StartClient("client", program, {"hold"});
  ASSERT_GT(client, 0) << net_.error();
  const std::string pid = std::to_string(client);

  const bool ran = RunApplication({}, [&](LiveApplication& live) {
    ui::Form1& form = live.Main();
    QListWidget* programs = FindControl<QListWidget>(form, kProgramList);
    // What the first check that listed the program carried of its hash.
    std::optional<std::string> firstListedSha256;
    // Each gesture answered while the image was open for hashing: the row
    // chosen by the click, and the look-up's answer.
    int answeredWhileHashing = 0;
    int gestures = 0;
    QTimer gesture;
    gesture.setInterval(0);
    QObject::connect(&gesture, &QTimer::timeout, &gesture, [&] {
      ++gestures;
      const bool hashing = OpenHere(program);
      const int row = RowOf(FindControl<QListWidget>(form, kProcessIdList), pid);
      if (row < 0) return;  // a tick's rows are on their way
      ClickRow(programs, row);
      const size_t opened = live.urls.opened.size();
      LookUpHash(form);
      const bool chosen = live.App().State().SelectedProcessId.toStdString() == pid;
      const bool toldNotKnown = !live.messages.shown.empty() &&
                                live.messages.shown.back().text == actions::kHashNotKnownMessage;
      if (hashing && OpenHere(program) && chosen && toldNotKnown &&
          live.urls.opened.size() == opened) {
        ++answeredWhileHashing;
        gesture.stop();
      }
    });
    // Gone with the timer: the checks that run while the application ends
    // find nothing of this test.
    QObject::connect(&live.App().Monitor(), &monitor::ConnectionMonitor::Checked, &gesture,
                     [&](const std::vector<core::ListedConnection>& rows, int, bool) {
                       for (const core::ListedConnection& row : rows) {
                         if (row.ProcessId != pid || firstListedSha256) continue;
                         firstListedSha256 = row.Sha256;
                         gesture.start();
                       }
                     });

    Click(FindControl<QPushButton>(form, kWatchButton));  // "ON"
    ASSERT_TRUE(WaitUntil([&] { return firstListedSha256.has_value(); }, kWaitMs))
        << testing::PrintToString(Listed(form));
    EXPECT_EQ(*firstListedSha256, "") << "the first check waited for the hash";
    EXPECT_TRUE(WaitUntil([&] { return ListedSha256(live.App().State(), pid) == sha256; }, kWaitMs))
        << "listed with " << ListedSha256(live.App().State(), pid);
    gesture.stop();
    EXPECT_EQ(answeredWhileHashing, 1)
        << "no gesture of " << gestures << " was answered while the image was hashed";

    // The hash in the row: the look-up opens its page.
    Click(FindControl<QPushButton>(form, kWatchButton));  // "II": the rows stay
    ClickRow(programs, RowOf(FindControl<QListWidget>(form, kProcessIdList), pid));
    LookUpHash(form);
    ASSERT_FALSE(live.urls.opened.empty());
    EXPECT_NE(live.urls.opened.back().find(sha256), std::string::npos) << live.urls.opened.back();
  });
  EXPECT_TRUE(ran) << net_.error();
}

}  // namespace
}  // namespace kv::test
