#pragma once
// The web look-ups of the main window, opened in the user's browser:
// "localise" and its narrow twin "L" show where the selected remote address
// is; "infos process" and its narrow twin "p" look the selected program up.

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

 private:
  void Open(const std::string& address);

  const monitor::MainWindowState& state_;
  const monitor::ProgramValues& values_;
  platform::UrlOpener& opener_;
  platform::MessageBoxService& messages_;
};

}  // namespace kv::actions
