#include "actions/WebLookups.h"

#include "actions/WebAddress.h"

namespace kv::actions {

WebLookups::WebLookups(ui::Form1& form, const monitor::MainWindowState& state,
                       const monitor::ProgramValues& values, platform::UrlOpener& opener,
                       platform::MessageBoxService& messages)
    : state_(state), values_(values), opener_(opener), messages_(messages) {
  connect(&form, &ui::Form1::ProcessInfoClicked, this, &WebLookups::OpenProcessInfo);
  connect(&form, &ui::Form1::LocationClicked, this, &WebLookups::OpenLocation);
  connect(&form, &ui::Form1::HashLookUpClicked, this, &WebLookups::OpenHashLookUp);
}

void WebLookups::OpenLocation() {
  Open(GeolocationAddress(values_.SelectedRemoteAddress.toStdString()));
}

void WebLookups::OpenProcessInfo() {
  Open(ProcessInfoAddress(state_.SelectedProcessName.toStdString()));
}

void WebLookups::OpenHashLookUp() {
  const auto& chosen = state_.SelectedConnection;
  if (!chosen || chosen->Sha256.empty()) {
    messages_.Show(kHashNotKnownMessage, platform::kProductTitle,
                   platform::MessageIcon::Information);
    return;
  }
  Open(HashLookUpAddress(chosen->Sha256));
}

void WebLookups::Open(const std::string& address) {
  // The page opens outside the program and is not waited for. When the
  // desktop's opener cannot even be started, nothing would happen at all on
  // the click: the user is told why instead.
  if (const platform::Status opened = opener_.Open(address); !opened) {
    messages_.Show(std::string(kWebPageNotOpenedMessage) + address + "\n" + opened.text(),
                   platform::kProductTitle, platform::MessageIcon::Information);
  }
}

}  // namespace kv::actions
