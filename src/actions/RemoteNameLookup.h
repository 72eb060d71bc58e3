#pragma once
// "target": checks that the remote computer of the selected connection
// answers, then names it in the hidden name field, the message line and the
// tooltip of the program list, and keeps the name in RemoteHostName for the
// forensic window.

#include <QObject>

#include "core/Version.h"
#include "monitor/ProgramValues.h"
#include "platform/MessageBox.h"
#include "probe/Pinger.h"
#include "ui/Form1.h"

namespace kv::actions {

// The main window's caption when no command is at work.
inline constexpr const char* kMainWindowCaption = "KV " KV_VERSION_TEXT;

inline constexpr const char* kNameSearchText =
    "Request for the remote computer or intruder name connected with this process... PLEASE "
    "WAIT while searching...";
inline constexpr const char* kNameProcessingCaption = "processing...";
inline constexpr const char* kNameNotFoundText = "Unable to found the name.";
inline constexpr const char* kNameFoundPrefix =
    "This process is acceding to the remote computer:  ";
inline constexpr const char* kRemoteUnreachableText = "Remote computer unreachable";

class RemoteNameLookup : public QObject {
  Q_OBJECT
 public:
  RemoteNameLookup(ui::Form1& form, monitor::ProgramValues& values, probe::Pinger& pinger,
                   platform::MessageBoxService& messages);

  // Asks the remote computer for one echo and, when it answers, its name;
  // both are awaited from the event loop, so the window goes on meanwhile
  // (a second "target" runs beside the first). RemoteHostName is written
  // only when the remote computer answered, with the name found (empty when
  // there is none). The message line ends in normal weight. When a step cannot be
  // started (no thread for it), a box says why and the command ends there.
  void NameRemoteComputer();

 signals:
  // The command has shown its result.
  void Finished();

 private:
  void EchoAnswered(const std::string& address, bool answered);
  // No thread for the next step, what: says why and ends the command.
  void Failed(const std::string& what, const platform::Status& why);
  // The message line after a step that failed, once the user was told why.
  void ShowFailure(const probe::ProbeFailure& failure);
  void NameFound(const std::string& name);

  ui::Form1& form_;
  monitor::ProgramValues& values_;
  probe::Pinger& pinger_;
  platform::MessageBoxService& messages_;
};

}  // namespace kv::actions
