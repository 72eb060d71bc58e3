#pragma once
// The main window's commands on the windows: the width toggle (">" / "<"),
// help ("?"), the forensic window ("trace"), the history window (Ctrl+H on
// the main window: no designed control is left for it), the alert reset and
// "Quit" (one in each view).
//
// The help, forensic and history windows are created on first use, run their load
// step then, and are only shown and raised while they exist. Their own
// "Quit" destroys them; the next opening creates them afresh.

#include <QObject>
#include <QPointer>
#include <functional>

#include "actions/ForensicWindow.h"
#include "actions/HistoryBrowser.h"
#include "monitor/MainWindowState.h"
#include "monitor/ProgramValues.h"
#include "ui/Form1.h"
#include "ui/Form11.h"

namespace kv::actions {

class WindowCommands : public QObject {
  Q_OBJECT
 public:
  // quitProgram ends the program at once, whatever else is open or running.
  WindowCommands(ui::Form1& form, monitor::MainWindowState& state,
                 const monitor::ProgramValues& values, probe::Pinger& pinger,
                 platform::MessageBoxService& messages, std::function<void()> quitProgram);
  // Destroys the help, forensic and history windows that are still open.
  ~WindowCommands() override;

  // ">" / "<": the wide view from the narrow one, else the narrow view.
  void ToggleWidth();
  // "?": the help window.
  void OpenHelp();
  // "trace": the forensic window, loaded with the selection when it opens.
  void OpenForensicWindow();
  // Ctrl+H: the history window, on what connected since watch mode was last
  // switched on, else over the last 24 hours, up to now. Opened again, it
  // shows the same start up to now, with the filter kept.
  void OpenHistory();
  // Sets the alert count and its highest value back to 0. No shown control
  // runs it: the button designed for it is hidden.
  void ResetAlerts();
  // "Quit", in either view: ends the program.
  void Quit();

  // The open windows; nullptr when not open.
  ui::Form11* HelpWindow() const { return help_; }
  ForensicWindow* Forensic() const;
  HistoryBrowser* History() const;

 private:
  ui::Form1& form_;
  monitor::MainWindowState& state_;
  const monitor::ProgramValues& values_;
  probe::Pinger& pinger_;
  platform::MessageBoxService& messages_;
  std::function<void()> quitProgram_;
  QPointer<ui::Form11> help_;
  QPointer<ForensicWindow> forensic_;
  QPointer<HistoryBrowser> history_;
};

}  // namespace kv::actions
