#include "actions/RemoteNameLookup.h"

#include "monitor/ProbeMessages.h"

namespace kv::actions {

RemoteNameLookup::RemoteNameLookup(ui::Form1& form, monitor::ProgramValues& values,
                                   probe::Pinger& pinger, platform::MessageBoxService& messages)
    : form_(form), values_(values), pinger_(pinger), messages_(messages) {
  connect(&form_, &ui::Form1::RemoteNameClicked, this, &RemoteNameLookup::NameRemoteComputer);
}

void RemoteNameLookup::NameRemoteComputer() {
  // The address is read once: the selection may change while the answers
  // are awaited, and the name found must be the name of the address probed.
  const std::string address = values_.SelectedRemoteAddress.toStdString();
  const platform::Status probing =
      pinger_.EchoTest(address, this,
                       [this, address](const probe::EchoOutcome& outcome,
                                       const std::optional<probe::ProbeFailure>& failure) {
                         if (failure) monitor::TellProbeFailure(messages_, *failure);
                         // Not sent at all: the user has been told why, and the
                         // message line shows it rather than an earlier answer.
                         if (outcome.status == probe::EchoStatus::NotSent) {
                           if (failure) {
                             ShowFailure(*failure);
                           } else {
                             emit Finished();
                           }
                           return;
                         }
                         EchoAnswered(address, outcome.status == probe::EchoStatus::Reply);
                       });
  if (!probing) Failed("ask " + address + " for an echo", probing);
}

void RemoteNameLookup::EchoAnswered(const std::string& address, bool answered) {
  form_.SetMessageBold(true);
  form_.ShowMessage(kNameSearchText);
  // Only the remote computer's own reply is an answer, however fast it came.
  if (!answered) {
    form_.SetMessageBold(false);
    form_.SetProgramListToolTip(kRemoteUnreachableText);
    form_.ShowMessage(kRemoteUnreachableText);
    emit Finished();
    return;
  }
  form_.setWindowTitle(kNameProcessingCaption);
  const platform::Status naming = pinger_.HostNameOf(
      address, this,
      [this](const std::string& name, const std::optional<probe::ProbeFailure>& failure) {
        // No thread to ask for the name of the address a host name gave:
        // told, and no name was found.
        if (failure) monitor::TellProbeFailure(messages_, *failure);
        NameFound(name);
      });
  if (!naming) Failed("look up the name of " + address, naming);
}

void RemoteNameLookup::Failed(const std::string& what, const platform::Status& why) {
  const probe::ProbeFailure failure{false, what, why};
  monitor::TellProbeFailure(messages_, failure);
  ShowFailure(failure);
}

void RemoteNameLookup::ShowFailure(const probe::ProbeFailure& failure) {
  form_.SetMessageBold(false);
  form_.ShowMessage(QString::fromStdString("Cannot " + failure.what + ": " + failure.why.text()));
  form_.setWindowTitle(kMainWindowCaption);
  emit Finished();
}

void RemoteNameLookup::NameFound(const std::string& name) {
  values_.RemoteHostName = QString::fromStdString(name);
  const QString shown = name.empty() ? QString(kNameNotFoundText) : values_.RemoteHostName;
  form_.ShowRemoteName(shown);
  form_.SetMessageBold(false);
  const QString result = kNameFoundPrefix + shown;
  form_.SetProgramListToolTip(result);
  form_.ShowMessage(result);
  form_.setWindowTitle(kMainWindowCaption);
  emit Finished();
}

}  // namespace kv::actions
