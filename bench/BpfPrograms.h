#pragma once
// The time the kernel spends in the BPF programs of one process: the
// programs are the ones that process holds (its descriptors' fdinfo names
// them by id: no other loader's programs of the same name are taken), their
// run time and run count as `bpftool prog show --json` gives them while
// kernel.bpf_stats_enabled is 1.

#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kv::bench {

inline constexpr const char* kBpfStatsSwitch = "/proc/sys/kernel/bpf_stats_enabled";

// Turns the kernel's BPF run-time statistics on for its lifetime and puts
// back the setting found. ok() is false when they cannot be turned on.
class BpfStatsOn {
 public:
  BpfStatsOn() {
    std::ifstream(kBpfStatsSwitch) >> old_;
    ok_ = !old_.empty() && Write("1");
  }
  ~BpfStatsOn() {
    if (ok_) Write(old_);
  }
  BpfStatsOn(const BpfStatsOn&) = delete;
  BpfStatsOn& operator=(const BpfStatsOn&) = delete;
  bool ok() const { return ok_; }

 private:
  static bool Write(const std::string& value) {
    std::ofstream file(kBpfStatsSwitch);
    file << value << "\n";
    file.flush();
    return static_cast<bool>(file);
  }
  std::string old_;
  bool ok_ = false;
};

// The ids of the BPF programs process pid holds a descriptor of.
inline std::vector<unsigned> ProgramsHeldBy(pid_t pid) {
  std::vector<unsigned> ids;
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", error)) {
    std::error_code linkError;
    if (std::filesystem::read_symlink(entry.path(), linkError).string() != "anon_inode:bpf-prog") {
      continue;
    }
    std::ifstream info(proc + "/fdinfo/" + entry.path().filename().string());
    for (std::string line; std::getline(info, line);) {
      if (line.rfind("prog_id:", 0) == 0) ids.push_back(std::stoul(line.substr(8)));
    }
  }
  return ids;
}

struct ProgramRuns {
  std::string name;
  double runNs = 0;
  double runs = 0;
};

// Each of ids as bpftool shows it now, by id; an id bpftool does not show
// (gone, or bpftool missing) is left out.
inline std::map<unsigned, ProgramRuns> ProgramStats(const std::vector<unsigned>& ids) {
  std::map<unsigned, ProgramRuns> stats;
  FILE* pipe = popen("bpftool prog show --json 2>/dev/null", "r");
  if (pipe == nullptr) return stats;
  QByteArray text;
  char buffer[65536];
  for (size_t n = 0; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    text.append(buffer, static_cast<qsizetype>(n));
  }
  pclose(pipe);
  for (const QJsonValue& value : QJsonDocument::fromJson(text).array()) {
    const QJsonObject program = value.toObject();
    const auto id = static_cast<unsigned>(program.value("id").toInteger());
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
    stats[id] = {program.value("name").toString().toStdString(),
                 program.value("run_time_ns").toDouble(), program.value("run_cnt").toDouble()};
  }
  return stats;
}

// What the programs ran between two looks at them.
inline std::map<unsigned, ProgramRuns> RunsBetween(const std::map<unsigned, ProgramRuns>& before,
                                                   const std::map<unsigned, ProgramRuns>& after) {
  std::map<unsigned, ProgramRuns> runs;
  for (const auto& [id, later] : after) {
    const auto earlier = before.find(id);
    if (earlier == before.end()) continue;
    runs[id] = {later.name, later.runNs - earlier->second.runNs, later.runs - earlier->second.runs};
  }
  return runs;
}

}  // namespace kv::bench
