// hidepid: a /proc mounted with it hides the processes of other users from
// anyone outside its gid group. The capture helper holds cap_sys_ptrace, so
// the kernel hides nothing from it; it must not hand the user what the
// administrator chose to keep from them.

#include <grp.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/linux/ConnectionTableLinux.h"

namespace kv::platform {
namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// "2", "invisible", ...: the kernel has written both forms.
int HidepidValue(std::string_view value) {
  if (value == "noaccess") return 1;
  if (value == "invisible") return 2;
  if (value == "ptraceable") return 4;
  int number = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  return ec == std::errc() && end == value.data() + value.size() ? number : 0;
}

bool InGroup(gid_t group) {
  if (getgid() == group || getegid() == group) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<size_t>(i)] == group) return true;
  }
  return false;
}

}  // namespace

bool ProcView::Sees(uid_t owner) const {
  if (hidepid == 0) return true;
  const uid_t user = getuid();
  if (user == 0 || owner == user) return true;
  return gid && InGroup(*gid);
}

ProcView ParseProcView(std::string_view mountinfo) {
  ProcView view;
  for (const std::string_view line : Split(mountinfo, '\n')) {
    // ID PARENT DEV ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER
    const std::vector<std::string_view> fields = Split(line, ' ');
    if (fields.size() < 10 || fields[4] != "/proc") continue;
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 3 >= fields.size() || fields[dash + 1] != "proc") continue;
    // A later mount on /proc hides the earlier ones: the last one counts.
    view = ProcView{};
    for (const std::string_view option : Split(fields[dash + 3], ',')) {
      if (option.starts_with("hidepid=")) {
        view.hidepid = HidepidValue(option.substr(8));
      } else if (option.starts_with("gid=")) {
        gid_t gid = 0;
        const std::string_view value = option.substr(4);
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), gid);
        if (ec == std::errc() && end == value.data() + value.size()) view.gid = gid;
      }
    }
  }
  return view;
}

ProcView ReadProcView() {
  std::ifstream in("/proc/self/mountinfo");
  // Unknown options hide other users' processes rather than show them.
  if (!in) return ProcView{2, std::nullopt};
  std::stringstream text;
  text << in.rdbuf();
  return ParseProcView(text.str());
}

}  // namespace kv::platform
