#include "core/SuspiciousPrograms.h"

#include "core/ListSearch.h"
#include "core/Text.h"

namespace kv::core {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view TrimBlanks(std::string_view name) {
  while (!name.empty() && IsBlank(name.front())) name.remove_prefix(1);
  while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
  return name;
}

}  // namespace

const std::vector<std::string>& SuspiciousPrograms() {
  static const std::vector<std::string> kNames = {
      "putty.exe",    "actalert.exe",         "HBTV.exe",   "PIB.exe",
      "TBPS.exe",     "IExploreSkins.exe",    "WSG.exe",    "atmclk.exe",
      "shdochta.exe", "WebCpr0.exe",          "WinSys.exe", "woinstall.exe",
      "GMT.exe",      "HbtWeatherOnTray.exe", "iedll.exe",  "msbb.exe"};
  return kNames;
}

std::string ComparableProgramName(std::string_view raw) {
  const std::string visible = WithoutFormatCharacters(raw);
  std::string_view name = TrimBlanks(visible);
  constexpr std::string_view kMemfd = "memfd:";
  if (StartsWithIgnoringCase(name, kMemfd)) name = TrimBlanks(name.substr(kMemfd.size()));
  constexpr std::string_view kExe = ".exe";
  if (name.size() > kExe.size() &&
      EqualsIgnoringCase(name.substr(name.size() - kExe.size()), kExe)) {
    name.remove_suffix(kExe.size());
  }
  return std::string(name);
}

ProgramList::ProgramList(const std::vector<std::string>& rows) {
  comparable_.reserve(rows.size());
  for (const std::string& row : rows) comparable_.push_back(ComparableProgramName(row));
}

int ProgramList::Find(std::string_view name) const {
  const std::string wanted = ComparableProgramName(name);
  if (wanted.empty()) return -1;
  return FindListItem(comparable_, wanted, -1, /*exact=*/true);
}

}  // namespace kv::core
