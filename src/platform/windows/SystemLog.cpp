// The Application event log, under the source "Kelvaro": the message first,
// then each field as "NAME=value", as the event's strings. Without a
// registered message file the Event Viewer shows the strings as they are.

#include "platform/SystemLog.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/windows/WindowsText.h"

namespace kv::platform {

Status WriteSystemLog(const core::LogEntry& entry) {
  const HANDLE source = RegisterEventSourceW(nullptr, L"Kelvaro");
  if (source == nullptr) return SystemFailure("cannot open the event log", GetLastError());
  std::vector<std::wstring> texts = {Widen(entry.message)};
  for (const core::LogField& field : entry.fields)
    texts.push_back(Widen(field.name + "=" + field.value));
  std::vector<LPCWSTR> strings;
  for (const std::wstring& text : texts) strings.push_back(text.c_str());
  const bool alert = entry.priority == core::LogPriority::Alert;
  const BOOL reported = ReportEventW(
      source, alert ? EVENTLOG_ERROR_TYPE : EVENTLOG_INFORMATION_TYPE, 0, alert ? 1 : 2, nullptr,
      static_cast<WORD>(strings.size()), 0, strings.data(), nullptr);
  const DWORD error = GetLastError();
  DeregisterEventSource(source);
  if (!reported) return SystemFailure("cannot write to the event log", error);
  return {};
}

}  // namespace kv::platform
