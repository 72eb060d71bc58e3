/*
 * Linux answers for kernel events: no reason is given for them being unavailable, the events
 * helper is vantrel-events, and a namespace gets a label unless it is this process's own.
 */
#include "platform/KernelEvents.h"

#include <sys/stat.h>

#include "platform/ProgramLauncher.h"
#include "platform/linux/ConnectionTableLinux.h"

namespace kv::platform {

std::optional<std::string> KernelEventsUnavailable() { return std::nullopt; }

std::string EventsHelperPath() { return HelperProgramPath("vantrel-events"); }

std::string NetworkNamespaceOf(uint64_t inode) {
  struct stat own {};
  // This process's own namespace gets an empty label; a failed stat falls through to
  // NamespaceLabel.
  if (stat("/proc/self/ns/net", &own) == 0 && own.st_ino == inode) return {};
  return NamespaceLabel(inode);
}

}  // namespace kv::platform
