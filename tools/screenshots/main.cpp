// Pictures of the windows as a user meets them, for the README: the program
// runs on the real services (the capture helper, /proc, ICMP, the name
// service) inside the client of test hosts, with programs of the client
// connected to a server behind three routers:
//
//   client ── r1 ── r2 ── r3 ── target   (a TCP service on the target)
//
// and is driven by clicks, as the end-to-end tests drive it: "ON" lists the
// connections with their verdict, ">" widens the window, a row is picked and
// "target" names its remote computer, the path list's menu shows on its path
// (what a right click opens: "Look up its SHA-256 on the web"), "trace" and
// "start" trace the route to it, "?" opens the help; Ctrl+H, once the connections
// are listed, the history of what the checks kept in the journal (one of
// the run's own). Each window is saved as a PNG when it shows that; the menu,
// a window of its own, with the main window behind it, as the screen shows
// them.
// Message boxes are recorded instead of shown, web addresses recorded instead
// of opened. Test hosts need network namespaces: run as root.
//
// Usage: kv-screenshots OUTPUT_DIRECTORY
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTest>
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

// The picture into fileName in directory; its path is printed.
bool Write(const QPixmap& picture, const QDir& directory, const char* fileName) {
  const QString path = directory.filePath(QString::fromLatin1(fileName));
  if (picture.isNull() || !picture.save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

bool Save(QWidget& window, const QDir& directory, const char* fileName) {
  QApplication::processEvents();
  return Write(window.grab(), directory, fileName);
}

bool Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  return false;
}

// The screen where window and the popup menu over it show, as one picture.
bool SaveWithMenu(QWidget& window, QMenu& menu, const QDir& directory, const char* fileName) {
  QApplication::processEvents();
  const QRect area = window.frameGeometry().united(menu.geometry());
  return Write(window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
               directory, fileName);
}

// The path list's menu on row, its SHA-256 look-up under the pointer, saved
// with the window before it closes again.
bool SavePathMenu(kv::ui::Form1& form, int row, const QDir& directory, const char* fileName) {
  QListWidget* paths = FindControl<QListWidget>(form, kPathList);
  QListWidgetItem* item = paths->item(row);
  if (item == nullptr) return Fail("no path listed in row " + std::to_string(row));
  bool saved = false;
  bool shown = false;
  // The menu runs an event loop of its own until it closes: the picture is
  // taken from inside it, once the menu is on screen.
  QTimer take;
  take.setSingleShot(true);
  QObject::connect(&take, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    shown = true;
    for (QAction* action : menu->actions()) {
      if (action->text() == "Look up its SHA-256 on the web") menu->setActiveAction(action);
    }
    QTest::qWait(200);
    saved = SaveWithMenu(form, *menu, directory, fileName);
    menu->close();
  });
  take.start(500);
  // The menu a right click on the row opens: the list's own actions, where
  // the pointer is, as Qt shows them for the list's menu policy.
  const QPoint at = paths->viewport()->mapToGlobal(paths->visualItemRect(item).center());
  QMenu::exec(paths->actions(), at, nullptr, paths);
  if (!shown) return Fail("the path list's menu did not open");
  return saved;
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
    // Once a pass has shown its rows: the timer's tick only starts the
    // capture, and its pass may come after the click.
    bool checked = false;
    const QMetaObject::Connection check = QObject::connect(
        &live.App().Monitor(), &kv::monitor::ConnectionMonitor::Checked, [&] { checked = true; });
    WaitUntil([&] { return checked; }, 5000);
    QObject::disconnect(check);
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

  // A right click on ssh's path: the path list's menu.
  if (!SavePathMenu(form, RowOf(FindControl<QListWidget>(form, kProgramList), "ssh"), directory,
                    "form1-path-menu.png")) {
    return false;
  }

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
