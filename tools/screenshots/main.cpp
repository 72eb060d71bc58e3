// Pictures of the windows as a user meets them, for the README: the program
// runs on the real services (the capture helper, /proc, ICMP, the name
// service) inside the client of test hosts, with programs of the client
// connected to a server behind three routers:
//
//   client ── r1 ── r2 ── r3 ── target   (a TCP service on the target)
//
// and is driven by clicks, as the end-to-end tests drive it: "ON" lists the
// connections with their verdict, ">" widens the window, a row is picked and
// "target" names its remote computer, "trace" and "start" trace the route to
// it, "?" opens the help; Ctrl+H, once the connections are listed, the
// history of what the checks kept in the journal (one of the run's own).
// Each window is saved as a PNG when it shows that.
// Message boxes are recorded instead of shown, web addresses recorded instead
// of opened. Test hosts need network namespaces: run as root.
//
// Usage: kv-screenshots OUTPUT_DIRECTORY
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <string>

#include "LiveApplication.h"
#include "UserGestures.h"
#include "actions/ForensicWindow.h"
#include "actions/HistoryBrowser.h"
#include "support/CaptureScope.h"
#include "support/Controls.h"
#include "support/Netns.h"
#include "support/ServedRoute.h"
#include "support/TempDir.h"
#include "ui/FindControl.h"
#include "ui/Form1.h"
#include "ui/Form10.h"
#include "ui/Form11.h"

using kv::ui::FindControl;
using namespace kv::test::controls;

namespace {

using kv::test::Click;
using kv::test::ClickRow;
using kv::test::RowOf;
using kv::test::WaitUntil;

// The programs of the client host, each holding a connection to the target.
const char* const kPrograms[] = {"thunderbird", "ssh", "firefox-esr"};
// The design colour (0x00BBGGRR) of the yellow verdict of the window.
constexpr uint32_t kWindowYellow = 0x00C0C0;

bool Save(QWidget& window, const QDir& directory, const char* fileName) {
  QApplication::processEvents();
  const QString path = directory.filePath(QString::fromLatin1(fileName));
  if (!window.grab().save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

bool Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  return false;
}

// Runs the scenes inside the client host and saves the pictures.
bool TakePictures(const kv::test::ServedRoute& route, const QDir& directory) {
  const kv::test::TempDir temp("kelvaro screenshots temp");
  const kv::test::ScopedEnvironment variable("TEMP", temp.path().c_str());
  const kv::test::ScopedEnvironment dataHome("XDG_DATA_HOME", temp.path().c_str());
  kv::test::LiveOptions options;
  options.keepJournal = true;
  kv::test::LiveApplication live(options);
  kv::ui::Form1& form = live.Main();
  live.App().Start();

  // "ON": the watch lists the client's connections, yellow.
  Click(FindControl<QPushButton>(form, kWatchButton));
  const auto allListed = [&] {
    for (const char* name : kPrograms) {
      if (RowOf(FindControl<QListWidget>(form, kProgramList), name) < 0) return false;
    }
    return kv::test::Colour(&form) == kv::test::Design(kWindowYellow);
  };
  if (!WaitUntil(allListed, 20000)) return Fail("the connections were not listed");
  if (!Save(form, directory, "form1-narrow.png")) return false;

  // Ctrl+H: the history since "ON", once the journal holds every program.
  const auto historyListsAll = [&] {
    FindControl<QShortcut>(form, kHistoryShortcut)->activated();
    kv::actions::HistoryBrowser* history = live.App().Actions().Windows().History();
    return history != nullptr &&
           WaitUntil(
               [&] {
                 return FindControl<QTreeWidget>(history->Window(), kHistoryList)
                            ->topLevelItemCount() >= 3;
               },
               1000);
  };
  if (!WaitUntil(historyListsAll, 15000)) return Fail("the history did not list the connections");
  kv::ui::HistoryWindow& historyWindow = live.App().Actions().Windows().History()->Window();
  if (!Save(historyWindow, directory, "history.png")) return false;
  Click(FindControl<QPushButton>(historyWindow, kHistoryQuitButton));

  // ">", then right after a watch pass (the next one clears the selection)
  // the user picks a connection and asks for the remote computer's name; once
  // more if a pass came before the name.
  Click(FindControl<QPushButton>(form, kWidthButton));
  const QString named = QString::fromStdString(route.Path().targetName);
  bool picked = false;
  for (int attempt = 0; attempt < 3 && !picked; ++attempt) {
    bool ticked = false;
    const QMetaObject::Connection tick = QObject::connect(FindControl<QTimer>(form, kWatchTimer),
                                                          &QTimer::timeout, [&] { ticked = true; });
    WaitUntil([&] { return ticked; }, 5000);
    QObject::disconnect(tick);
    WaitUntil(allListed, 5000);
    ClickRow(FindControl<QListWidget>(form, kProgramList),
             RowOf(FindControl<QListWidget>(form, kProgramList), "ssh"));
    Click(FindControl<QPushButton>(form, kTargetButton));
    picked =
        WaitUntil(
            [&] {
              return FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text().endsWith(named);
            },
            10000) &&
        FindControl<QListWidget>(form, kProgramList)->currentRow() ==
            RowOf(FindControl<QListWidget>(form, kProgramList), "ssh");
  }
  if (!picked) {
    return Fail("\"target\" did not name the remote computer: " +
                FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->text().toStdString());
  }
  if (!Save(form, directory, "form1-wide.png")) return false;

  // "trace", then "start": the route across the test hosts.
  Click(FindControl<QPushButton>(form, kTraceButton));
  kv::actions::ForensicWindow* forensic = live.App().Actions().Windows().Forensic();
  if (forensic == nullptr) return Fail("the forensic window did not open");
  Click(kv::ui::FindControl<QPushButton>(forensic->Form(), kForensicStartButton));
  if (!WaitUntil([&] { return !forensic->IsTracing(); }, 60000)) return Fail("the trace ran on");
  if (!Save(forensic->Form(), directory, "form10.png")) return false;

  // "?": the help window.
  Click(FindControl<QPushButton>(form, kHelpButton));
  kv::ui::Form11* help = live.App().Actions().Windows().HelpWindow();
  if (help == nullptr) return Fail("the help window did not open");
  if (!Save(*help, directory, "form11.png")) return false;

  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The pictures show the client host's connections, not the test hosts'
  // (namespaces of this machine too).
  kv::test::CaptureOwnNamespaceOnly();
  QApplication app(argc, argv);
  QApplication::setApplicationName("vantrel");
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
    return 2;
  }
  const QDir directory(QString::fromLocal8Bit(argv[1]));
  if (!directory.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  std::string why;
  if (!kv::test::Netns::Available(&why)) {
    std::fprintf(stderr, "the pictures are taken among test hosts, which cannot be made: %s\n",
                 why.c_str());
    return 1;
  }
  kv::test::Netns net;
  kv::test::ServedRoute route(net, 3, "programs");
  if (!route.ok()) {
    std::fprintf(stderr, "cannot build the test hosts: %s\n", route.error().c_str());
    return 1;
  }
  for (const char* name : kPrograms) {
    if (route.StartClientProgram(name) <= 0) {
      std::fprintf(stderr, "cannot start %s in the client host\n", name);
      return 1;
    }
  }
  bool ok = false;
  const bool ran =
      kv::test::RunApplicationIn(net, "client", [&] { ok = TakePictures(route, directory); });
  if (!ran) std::fprintf(stderr, "cannot run in the client host: %s\n", net.error().c_str());
  return ran && ok ? 0 : 1;
}
