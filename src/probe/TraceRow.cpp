#include "probe/TraceRow.h"

namespace kv::probe {
namespace {

void AppendPadded(std::string& row, const std::string& field, size_t width) {
  row += field;
  if (field.size() < width) row.append(width - field.size(), ' ');
}

}  // namespace

std::string BuildTraceRow(int32_t hop, const std::string& time, const std::string& address,
                          const std::string& hostName) {
  std::string row;
  AppendPadded(row, std::to_string(hop), 4);
  AppendPadded(row, time, 8);
  AppendPadded(row, address, 16);
  row += hostName;
  return row;
}

}  // namespace kv::probe
