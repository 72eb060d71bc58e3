// journald is asked first, through libsystemd's native protocol: the fields
// stay fields there (journalctl KELVARO_PROGRAM=...). Without journald the
// entry goes to syslog through /dev/log, where a syslog daemon reads it;
// syslog(3) itself says nothing when no one listens, so /dev/log is looked
// at first and its absence is the failure.

#include "platform/SystemLog.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <syslog.h>
#include <systemd/sd-journal.h>

#include <cstring>
#include <string>
#include <vector>

namespace kv::platform {
namespace {

constexpr const char* kJournaldSocket = "/run/systemd/journal/socket";
constexpr const char* kSyslogSocket = "/dev/log";

bool IsSocket(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISSOCK(info.st_mode);
}

int SyslogPriority(core::LogPriority priority) {
  return priority == core::LogPriority::Alert ? LOG_ALERT : LOG_NOTICE;
}

Status ToJournald(const core::LogEntry& entry) {
  std::vector<std::string> items = {
      "MESSAGE=" + entry.message,
      "PRIORITY=" + std::to_string(SyslogPriority(entry.priority)),
      "SYSLOG_IDENTIFIER=kelvaro",
  };
  for (const core::LogField& field : entry.fields) items.push_back(field.name + "=" + field.value);
  std::vector<iovec> vector;
  for (std::string& item : items) vector.push_back({item.data(), item.size()});
  const int result = sd_journal_sendv(vector.data(), static_cast<int>(vector.size()));
  if (result < 0) {
    return Status::Failure(std::string("journald refused the entry: ") + strerror(-result),
                           -result);
  }
  return {};
}

}  // namespace

Status WriteSystemLog(const core::LogEntry& entry) {
  if (IsSocket(kJournaldSocket)) return ToJournald(entry);
  if (!IsSocket(kSyslogSocket)) {
    return Status::Failure("no system log: neither journald nor a syslog daemon (/dev/log) runs");
  }
  openlog("kelvaro", LOG_PID | LOG_NDELAY, LOG_USER);
  syslog(SyslogPriority(entry.priority), "%s", core::LogLine(entry).c_str());
  closelog();
  return {};
}

}  // namespace kv::platform
