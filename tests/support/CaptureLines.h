#pragma once
// Capture rows in the layout the capture helper writes, for tests.

#include <cstdint>
#include <string>
#include <vector>

#include "core/CaptureReport.h"
#include "core/CaptureRow.h"

namespace kv::test {

inline std::string PadField(const std::string& text, size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// One capture row: protocol, local and foreign address, state, identifier.
inline std::string CaptureLine(const std::string& protocol, const std::string& local,
                               const std::string& remote, const std::string& state,
                               const std::string& id) {
  return "  " + PadField(protocol, 7) + PadField(local, 23) + PadField(remote, 23) +
         PadField(state, 16) + id;
}

// An established connection from this machine to remote, held by id.
inline std::string Established(const std::string& remote, uint32_t id) {
  return CaptureLine("TCP", "10.0.0.2:49200", remote, "ESTABLISHED", std::to_string(id));
}

// The capture helper's report of these lines: TCP and UDP rows are sockets,
// held by the process their identifier names, or by someone hidden from the
// user where it is 0; processes are the holders' identities.
inline core::CaptureReport ReportOf(const std::vector<std::string>& lines,
                                    std::vector<core::ProcessRow> processes = {}) {
  core::CaptureReport report;
  for (const std::string& text : lines) {
    core::CaptureLine line;
    line.text = text;
    const core::ConnectionRow row = core::CutCaptureLine(text);
    line.socket = row.Head == "TCP" || row.Head == "UDP";
    const size_t id = text.find_last_of(' ');
    line.holder = id != std::string::npos && text.substr(id + 1) == "0" ? core::Holder::Hidden
                                                                        : core::Holder::Process;
    report.lines.push_back(std::move(line));
  }
  report.processes = std::move(processes);
  report.digest = std::string(64, '0');
  return report;
}

}  // namespace kv::test
