// kv-probe-cli: the echo test and the route trace of the program, run the
// way the program runs them (real services, the event loop), by a fresh
// process that can first become another user. The unprivileged tests start
// it inside a test host as an ordinary user.
//
//   kv-probe-cli [--user UID] --helper PATH TARGET
//
// Prints "echo <result> <opened 0|1>", then "row <text>" for each trace row,
// then "message <text>" for each message box the program would show for
// what the probe could not do, and exits 0; 2 on bad use.

#include <grp.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "monitor/ProbeMessages.h"
#include "platform/EchoService.h"
#include "platform/NameService.h"
#include "probe/Pinger.h"
#include "probe/TraceRowSink.h"
#include "support/RecordingMessageBox.h"

namespace {

class RowList : public kv::probe::TraceRowSink {
 public:
  void TraceStarted() override { rows.clear(); }
  void RowAdded(const std::string& row) override { rows.push_back(row); }
  void RowChanged(int index, const std::string& row) override {
    rows.at(static_cast<size_t>(index)) = row;
  }
  std::vector<std::string> rows;
};

// No group and no capability is left once the user is changed.
bool BecomeUser(uid_t user) {
  const gid_t group = user;
  return setgroups(0, nullptr) == 0 && setresgid(group, group, group) == 0 &&
         setresuid(user, user, user) == 0 && geteuid() == user;
}

}  // namespace

int main(int argc, char** argv) {
  std::string helper;
  std::string target;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--user" && i + 1 < argc) {
      if (!BecomeUser(static_cast<uid_t>(std::strtoul(argv[++i], nullptr, 10)))) {
        std::fprintf(stderr, "cannot become user %s\n", argv[i]);
        return 2;
      }
    } else if (arg == "--helper" && i + 1 < argc) {
      helper = argv[++i];
    } else {
      target = arg;
    }
  }
  if (helper.empty() || target.empty()) {
    std::fprintf(stderr, "usage: kv-probe-cli [--user UID] --helper PATH TARGET\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  const auto echo = kv::platform::MakeEchoService(helper);
  const auto names = kv::platform::MakeNameService();
  kv::test::RecordingMessageBox messages;
  kv::probe::Pinger pinger(*echo, *names);
  RowList list;
  QObject context;
  // Every failure is told, as the start-up probe and the forensic window do.
  const auto tell = [&](const std::optional<kv::probe::ProbeFailure>& failure) {
    if (failure) kv::monitor::TellProbeFailure(messages, *failure);
  };
  pinger.EchoTest(target, &context,
                  [&](const kv::probe::EchoOutcome& outcome,
                      const std::optional<kv::probe::ProbeFailure>& failure) {
                    tell(failure);
                    std::printf("echo %d %d\n", kv::probe::ReadingOf(outcome).echoTestResult,
                                outcome.status != kv::probe::EchoStatus::NotOpened ? 1 : 0);
                    pinger.TraceRoute(target, 50, list, &context,
                                      [&](const std::optional<kv::probe::ProbeFailure>& ended) {
                                        tell(ended);
                                        app.quit();
                                      });
                  });
  app.exec();
  for (const std::string& row : list.rows) std::printf("row %s\n", row.c_str());
  for (const auto& shown : messages.shown) std::printf("message %s\n", shown.text.c_str());
  return 0;
}
