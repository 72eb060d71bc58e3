#pragma once
// A kernel record made into the event the helper reports (core/EventProtocol.h),
// with the connecting process's image looked up while it may still run.

#include <linux/types.h>

#include "EventRecord.h"
#include "core/EventProtocol.h"
#include "platform/linux/ConnectionTableLinux.h"

namespace kv::events {

// The event of a record. A connect's image path is the process's executable
// link when the process still runs (same start) that very file; else the
// name it was started by, from the kernel's exec record, marked unverified.
// A process that view hides from the user who ran the helper (a /proc
// mounted with hidepid) is not named: identifier, start, name and image are
// 0 or empty, as a capture leaves the holder of such a socket unnamed.
core::KernelEvent EventOfRecord(const kv_event& record, const platform::ProcView& view);

}  // namespace kv::events
