#pragma once
// What the windows tell the user when the probe could not do its work. The
// probe only reports it (probe::ProbeFailure); the behaviour that asked for
// the work decides whether to tell, and tells it this one way.

#include "platform/MessageBox.h"
#include "probe/ProbeFailure.h"

namespace kv::monitor {

inline constexpr const char* kEchoNotOpenedText = "Unable to Create File Handle";

// No way of sending echo requests: kEchoNotOpenedText, with no icon and no
// title of its own. Anything else: "Kelvaro cannot <what>: <why>".
void TellProbeFailure(platform::MessageBoxService& messages, const probe::ProbeFailure& failure);

}  // namespace kv::monitor
