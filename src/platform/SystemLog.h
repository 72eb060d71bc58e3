#pragma once
// The system's own log, where an administrator looks first: a red alert or a
// first contact written there outlives the program's window and files.

#include "core/LogEntry.h"
#include "platform/Status.h"

namespace kv::platform {

// Writes entry under the name "kelvaro". Linux: to journald through its
// native protocol where it runs (the fields kept as fields, alerts at
// priority "alert", first contacts at "notice"), else to syslog through
// /dev/log (the fields written after the message, core::LogLine). Windows:
// to the Application event log (an error or an information event, the
// fields as the event's strings). A failure when no log takes it.
Status WriteSystemLog(const core::LogEntry& entry);

}  // namespace kv::platform
