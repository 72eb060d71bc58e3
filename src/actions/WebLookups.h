#pragma once
// The web look-ups of the main window, opened in the user's browser:
// "localise" and its narrow twin "L" show where the selected remote address
// is; "infos process" and its narrow twin "p" look the selected program up;
// the path list's menu looks its SHA-256 up in a public malware database.

#include <QObject>

#include "monitor/MainWindowState.h"
#include "monitor/ProgramValues.h"
#include "platform/MessageBox.h"
#include "platform/UrlOpener.h"
#include "ui/Form1.h"

namespace kv::actions {

// Shown, followed by the address and the reason, when the desktop's opener
// cannot be started.
inline constexpr const char* kWebPageNotOpenedMessage = "Unable to open the web page ";
// Shown when the chosen program's SHA-256 is not known (not read yet, or
// not readable).
inline constexpr const char* kHashNotKnownMessage =
    "The SHA-256 of this program is not known: it is read a moment after the program is "
    "listed, and cannot be read for every program.";

class WebLookups : public QObject {
  Q_OBJECT
 public:
  WebLookups(ui::Form1& form, const monitor::MainWindowState& state,
             const monitor::ProgramValues& values, platform::UrlOpener& opener,
             platform::MessageBoxService& messages);

  // "localise" and "L".
  void OpenLocation();
  // "infos process" and "p".
  void OpenProcessInfo();
  // The path list's "Look up its SHA-256 on the web".
  void OpenHashLookUp();

 private:
  void Open(const std::string& address);

  const monitor::MainWindowState& state_;
  const monitor::ProgramValues& values_;
  platform::UrlOpener& opener_;
  platform::MessageBoxService& messages_;
};

}  // namespace kv::actions
