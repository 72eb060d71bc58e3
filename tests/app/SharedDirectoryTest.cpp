// The capture and the trace log against the other users of the machine: in
// /tmp, which every local user may write (a sticky directory of the test,
// which the application sees as /tmp), another real user plants files at the
// program's names, or a run as root left its own. The program runs as an
// ordinary user made by the test, its putty.exe connected all along, so any
// verdict but red is a lie.
//
// Without TEMP the files go to a directory of the user's own, whatever /tmp
// holds. With TEMP=/tmp, a file there that is not the user's own is never
// read as a capture and never replaced: the window shows "no data" with the
// reason, never a colour, and the trace log is refused, the other user's
// file left as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "TrustFixture.h"
#include "UserGestures.h"
#include "actions/ForensicWindow.h"
#include "core/Verdict.h"
#include "support/Controls.h"
#include "ui/FindControl.h"
#include "ui/Form10.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 15000;

// A capture that shows nothing but a listening service: a green window, if
// the program took it for its own.
constexpr const char* kAllClearCapture =
    "\r\nActive Connections\r\n\r\n"
    "  Proto  Local Address          Foreign Address        State           PID\r\n"
    "  TCP    0.0.0.0:8080           0.0.0.0:0              LISTENING       1\r\n";
constexpr const char* kPlantedLog = "1   12 ms   10.0.0.1        planted.example\r\n";

struct Owner {
  uid_t uid;
  mode_t mode;  // permission bits
};

Owner OwnerOf(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return {static_cast<uid_t>(-1), 0};
  return {info.st_uid, info.st_mode & 07777};
}

class SharedDirectory : public TrustTest {
 protected:
  void SetUp() override {
    TrustTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string why;
    if (!TestUser::Available(&why)) GTEST_SKIP() << why;
    user_ = std::make_unique<TestUser>();
    other_ = std::make_unique<TestUser>();
    ASSERT_TRUE(user_->ok()) << user_->error();
    ASSERT_TRUE(other_->ok()) << other_->error();
    ASSERT_EQ(chmod(shared_.path().c_str(), 01777), 0);
    const pid_t putty = StartConnected(ProgramNamed("putty.exe"), user_.get());
    ASSERT_GT(putty, 0) << net_.error();
    putty_ = std::to_string(putty);
  }

  // Writes content at name in the shared directory as owner (root when
  // null), with mode.
  void Plant(const std::string& name, const std::string& content, const TestUser* owner,
             mode_t mode) {
    const std::string path = shared_.File(name);
    char octal[8];
    snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(mode));
    const std::string command = "printf %s " + ShellQuote(content) + " > " + ShellQuote(path) +
                                " && chmod " + octal + " " + ShellQuote(path);
    if (owner != nullptr) {
      ASSERT_EQ(owner->Shell(command), 0) << command;
    } else {
      ASSERT_EQ(system(command.c_str()), 0) << command;
    }
  }

  // Clicks "trace", then "save  Log" in the forensic window.
  static void SaveTraceLog(LiveApplication& live) {
    Click(FindControl<QPushButton>(live.Main(), kTraceButton));
    ASSERT_NE(live.App().Actions().Windows().Forensic(), nullptr);
    Click(ui::FindControl<QPushButton>(live.App().Actions().Windows().Forensic()->Form(),
                                       kForensicSaveButton));
  }

  TempDir shared_{"kv shared tmp"};
  std::unique_ptr<TestUser> user_;   // runs the program
  std::unique_ptr<TestUser> other_;  // another local user
  std::string putty_;                // the identifier of the user's putty.exe
};

TEST_F(SharedDirectory, WithoutTempTheFilesAreTheUsersOwnWhateverIsPlantedInTmp) {
  Plant("list.txt", kAllClearCapture, other_.get(), 0666);
  Plant("Morlatrace.log", kPlantedLog, other_.get(), 0666);
  const ScopedEnvironment tmpdir("TMPDIR", nullptr);
  const std::string own = user_->Home() + "/.cache/kelvaro";

  const AppRun run{.user = user_.get(), .tmp = shared_.path()};
  const bool ran = RunApplication(run, [&](LiveApplication& live) {
    ui::Form1& form = live.Main();
    EXPECT_EQ(live.App().State().CapturePath.toStdString(), own + "/list.txt");
    Click(FindControl<QPushButton>(form, kWatchButton));
    ASSERT_TRUE(WaitUntil([&] { return !live.messages.shown.empty(); }, kWaitMs))
        << "listed: " << testing::PrintToString(Listed(form))
        << "; no data: " << form.NoDataText().toStdString();
    EXPECT_EQ(Colour(&form), Design(kWindowRed)) << live.messages.shown.back().text;
    ASSERT_FALSE(Listed(form).empty());
    EXPECT_EQ(Listed(form).back()[0], "putty.exe");
    EXPECT_EQ(Listed(form).back()[1], putty_);

    SaveTraceLog(live);
    EXPECT_EQ(live.messages.shown.back().Designed(), actions::kTraceLogSavedMessage);
  });
  EXPECT_TRUE(ran) << net_.error();

  // Everything the program wrote is the user's alone.
  const uid_t uid = user_->Uid();
  EXPECT_EQ(OwnerOf(own).uid, uid);
  EXPECT_EQ(OwnerOf(own).mode, 0700u);
  for (const char* name : {"list.txt", "Morlatrace.log"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OwnerOf(own + "/" + name).uid, uid);
    EXPECT_EQ(OwnerOf(own + "/" + name).mode, 0600u);
  }
  EXPECT_NE(ReadWholeFile(own + "/list.txt").find(service_), std::string::npos);
  // The other user's files are as they were planted.
  EXPECT_EQ(ReadWholeFile(shared_.File("list.txt")), kAllClearCapture);
  EXPECT_EQ(ReadWholeFile(shared_.File("Morlatrace.log")), kPlantedLog);
  EXPECT_EQ(OwnerOf(shared_.File("list.txt")).uid, other_->Uid());
}

TEST_F(SharedDirectory, WithTempTmpFilesNotTheUsersOwnAreNoDataAndNeverReplaced) {
  const struct {
    const char* what;
    const TestUser* owner;  // root when null
    mode_t mode;
  } leftovers[] = {
      {"planted by another user, who may write it", other_.get(), 0666},
      {"left by a run as root", nullptr, 0644},
  };
  for (const auto& leftover : leftovers) {
    SCOPED_TRACE(leftover.what);
    Plant("list.txt", kAllClearCapture, leftover.owner, leftover.mode);
    Plant("Morlatrace.log", kPlantedLog, leftover.owner, leftover.mode);
    const uid_t ownerUid = leftover.owner != nullptr ? leftover.owner->Uid() : 0;
    const std::string capture = "/tmp/list.txt";

    const AppRun run{.user = user_.get(), .temp = "/tmp", .tmp = shared_.path()};
    const bool ran = RunApplication(run, [&](LiveApplication& live) {
      ui::Form1& form = live.Main();
      ASSERT_EQ(live.messages.shown.size(), 1u) << live.messages.shown.back().text;
      EXPECT_EQ(live.messages.shown[0].text.rfind("Unable to write the connection list", 0), 0u)
          << live.messages.shown[0].text;
      Click(FindControl<QPushButton>(form, kWatchButton));
      monitor::ConnectionMonitor& monitor = live.App().Monitor();
      ASSERT_TRUE(WaitUntil([&] { return monitor.ShowsNoData(); }, kWaitMs));
      EXPECT_NE(form.NoDataText().toStdString().find(capture), std::string::npos)
          << form.NoDataText().toStdString();

      // Whoever owns the file writes a connection into it: it is never
      // listed, and no tick gives a colour.
      if (leftover.owner != nullptr) {
        const std::string row =
            "  TCP    10.0.0.2:49200         203.0.113.5:443        ESTABLISHED     1\r\n";
        ASSERT_EQ(
            leftover.owner->Shell("printf %s " + ShellQuote(row) + " >> " + ShellQuote(capture)),
            0);
      }
      const PaintWatch watch(&form);
      int ticks = 0;
      QObject::connect(FindControl<QTimer>(form, kWatchTimer), &QTimer::timeout, [&] { ++ticks; });
      ASSERT_TRUE(WaitUntil([&] { return ticks >= 3; }, kWaitMs));
      EXPECT_TRUE(monitor.ShowsNoData());
      EXPECT_TRUE(Listed(form).empty()) << testing::PrintToString(Listed(form));
      EXPECT_EQ(FindControl<QListWidget>(form, kProgramList)->count(), 0);
      EXPECT_EQ(Colour(&form), Design(core::kButtonFaceColor));
      for (const uint32_t verdict : {kWindowGreen, kWindowYellow, kWindowRed}) {
        EXPECT_FALSE(watch.EverPainted(verdict)) << std::hex << verdict;
      }
      EXPECT_EQ(live.messages.shown.size(), 1u) << live.messages.shown.back().text;

      SaveTraceLog(live);
      // The designed text, then why.
      EXPECT_THAT(live.messages.shown.back().text,
                  testing::StartsWith(std::string(actions::kTraceLogErrorMessage) + ": "));
      EXPECT_GT(live.messages.shown.back().text.size(),
                std::string(actions::kTraceLogErrorMessage).size() + 2);
      Click(FindControl<QPushButton>(form, kWatchButton));
    });
    EXPECT_TRUE(ran) << net_.error();

    EXPECT_EQ(ReadWholeFile(shared_.File("Morlatrace.log")), kPlantedLog);
    // Nothing of the user's is left in the shared directory.
    for (const auto& entry : fs::directory_iterator(shared_.path())) {
      EXPECT_EQ(OwnerOf(entry.path().string()).uid, ownerUid) << entry.path();
      fs::remove(entry.path());
    }
  }
}

}  // namespace
}  // namespace kv::test
