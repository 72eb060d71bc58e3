#include "actions/WebLookups.h"

#include <QPushButton>
#include <QtGlobal>

#include "actions/WebAddress.h"

namespace kv::actions {

WebLookups::WebLookups(ui::Form1& form, const ui::ProgramValues& values,
                       platform::UrlOpener& opener)
    : form_(form), values_(values), opener_(opener) {
  connect(form_.Command11, &QPushButton::clicked, this, &WebLookups::Command11_Click);
  connect(form_.Command13, &QPushButton::clicked, this, &WebLookups::Command13_Click);
  connect(form_.Command14, &QPushButton::clicked, this, &WebLookups::Command14_Click);
  connect(form_.Command15, &QPushButton::clicked, this, &WebLookups::Command15_Click);
}

void WebLookups::Command11_Click() { OpenProcessInfo(); }

void WebLookups::Command13_Click() { OpenLocation(); }

void WebLookups::Command14_Click() { OpenProcessInfo(); }

void WebLookups::Command15_Click() { OpenLocation(); }

void WebLookups::OpenLocation() {
  Open(GeolocationAddress(values_.SelectedRemoteAddress.toStdString()));
}

void WebLookups::OpenProcessInfo() {
  Open(ProcessInfoAddress(form_.State.SelectedProcessName.toStdString()));
}

void WebLookups::Open(const std::string& address) {
  // The user is not told: a missing browser leaves the page unopened, as a
  // shell that cannot open it would. The reason goes to the console.
  std::string error;
  if (!opener_.Open(address, &error)) {
    qWarning("Cannot open %s: %s", address.c_str(), error.c_str());
  }
}

}  // namespace kv::actions
