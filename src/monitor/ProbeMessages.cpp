#include "monitor/ProbeMessages.h"

namespace kv::monitor {

void TellProbeFailure(platform::MessageBoxService& messages, const probe::ProbeFailure& failure) {
  if (failure.echoNotOpened) {
    messages.Show(kEchoNotOpenedText, platform::kApplicationTitle, platform::MessageIcon::None);
    return;
  }
  messages.Show("Kelvaro cannot " + failure.what + ": " + failure.why.text(),
                platform::kApplicationTitle, platform::MessageIcon::Critical);
}

}  // namespace kv::monitor
