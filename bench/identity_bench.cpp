// Identity of programs: hashing 100 programs never seen before (1 GiB in
// all, each a running process) through the inspector, beside sha256sum over
// the same files in the same run; loading the package database beside
// `dpkg -S` of a handful of paths; and what identities add to a check of
// 10,000 connections once every image is known: the check with the known
// tools loaded and every row's image facts at hand (hash, origin mark)
// beside the same check with no identity data, as the program was before it
// knew programs by their content.
//
// The programs are copies of sleep with data appended (the loader ignores
// it), so each is a real running image of its own size. Both sides read the
// files from the page cache: they were just written, and each side runs
// three times, alternately; the figures are medians.

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/CaptureRow.h"
#include "core/ImageFacts.h"
#include "core/ImageRequests.h"
#include "core/KnownTools.h"
#include "core/ListedConnection.h"
#include "core/SuspiciousPrograms.h"
#include "core/VerificationPass.h"
#include "platform/ImageInspector.h"
#include "platform/InstalledFiles.h"
#include "platform/ProgramLauncher.h"

namespace {

namespace fs = std::filesystem;
using kv::bench::Clock;
using kv::bench::Median;
using kv::bench::Milliseconds;

constexpr int kPrograms = 100;
constexpr uint64_t kTotalBytes = 1ull << 30;

struct Program {
  std::string path;
  kv::core::FileIdentity image;
  pid_t pid = -1;
};

// Copies of sleep, each padded with its own bytes to a size of its own; the
// sizes grow from small to large and add up to kTotalBytes.
std::vector<Program> MakePrograms(const std::string& dir) {
  std::ifstream in("/usr/bin/sleep", std::ios::binary);
  const std::string sleep((std::istreambuf_iterator<char>(in)), {});
  std::vector<Program> programs;
  uint64_t weights = 0;
  for (int i = 1; i <= kPrograms; ++i) weights += static_cast<uint64_t>(i);
  std::string block(1 << 20, '\0');
  uint64_t seed = 0x9e3779b97f4a7c15ull;
  for (int i = 1; i <= kPrograms; ++i) {
    Program program;
    program.path = dir + "/program-" + std::to_string(i);
    const uint64_t size = kTotalBytes * static_cast<uint64_t>(i) / weights;
    std::ofstream out(program.path, std::ios::binary);
    out.write(sleep.data(), static_cast<std::streamsize>(sleep.size()));
    for (uint64_t written = sleep.size(); written < size;) {
      for (size_t b = 0; b < block.size(); b += 8) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        memcpy(&block[b], &seed, 8);
      }
      const uint64_t piece = std::min<uint64_t>(block.size(), size - written);
      out.write(block.data(), static_cast<std::streamsize>(piece));
      written += piece;
    }
    out.close();
    chmod(program.path.c_str(), 0755);
    struct stat info {};
    stat(program.path.c_str(), &info);
    program.image = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    programs.push_back(program);
  }
  return programs;
}

void StartPrograms(std::vector<Program>* programs) {
  for (Program& program : *programs) {
    program.pid = fork();
    if (program.pid == 0) {
      execl(program.path.c_str(), program.path.c_str(), "600", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // Until each has replaced the fork's copy of this program with its own image.
  for (Program& program : *programs) {
    const std::string exe = "/proc/" + std::to_string(program.pid) + "/exe";
    for (int tries = 0; tries < 1000 && fs::read_symlink(exe).string() != program.path; ++tries) {
      usleep(1000);
    }
  }
}

// Every program through a fresh inspector (an empty cache), then once more
// through the same one (all from its cache, into *again): milliseconds,
// negative when a digest failed.
double HashWithInspector(const std::vector<Program>& programs, double* again) {
  std::mutex mutex;
  std::condition_variable done;
  int answered = 0;
  bool failed = false;
  kv::platform::ImageInspector inspector(
      kv::platform::SystemImageRoutes(kv::platform::CaptureHelperPath()),
      [&](kv::platform::ImageFindings findings) {
        std::lock_guard<std::mutex> lock(mutex);
        failed = failed || !findings.status;
        ++answered;
        done.notify_all();
      });
  if (!inspector.Start()) return -1;
  const auto round = [&](int answers) {
    const auto start = Clock::now();
    for (const Program& program : programs) {
      inspector.Inspect({static_cast<uint32_t>(program.pid), program.image, program.path});
    }
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return answered == answers; });
    return Milliseconds(Clock::now() - start);
  };
  const double ms = round(kPrograms);
  *again = round(2 * kPrograms);
  return failed ? -1 : ms;
}

int BenchHashing() {
  const std::string sha256sum = kv::bench::FindProgram({"/usr/bin/sha256sum", "/bin/sha256sum"});
  if (sha256sum.empty()) {
    printf("sha256sum not found\n");
    return 1;
  }
  char pattern[] = "/tmp/kv-identity-bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = pattern;
  std::vector<Program> programs = MakePrograms(dir);
  StartPrograms(&programs);
  std::vector<std::string> reference = {sha256sum};
  for (const Program& program : programs) reference.push_back(program.path);

  std::vector<double> ours;
  std::vector<double> cached;
  std::vector<double> theirs;
  for (int round = 0; round < 3; ++round) {
    double again = 0;
    ours.push_back(HashWithInspector(programs, &again));
    cached.push_back(again);
    theirs.push_back(kv::bench::TimeProgram(reference, "/dev/null"));
  }
  for (const Program& program : programs) kill(program.pid, SIGKILL);
  for (const Program& program : programs) waitpid(program.pid, nullptr, 0);
  fs::remove_all(dir);
  for (const double ms : ours) {
    if (ms < 0) {
      printf("a digest failed\n");
      return 1;
    }
  }
  const double our = Median(ours);
  const double their = Median(theirs);
  printf("hashing %d new running programs, %.0f MiB in all (median of 3):\n", kPrograms,
         static_cast<double>(kTotalBytes) / (1 << 20));
  printf("  ours (inspector, libcrypto)  %8.1f ms  %6.0f MiB/s\n", our,
         static_cast<double>(kTotalBytes) / (1 << 20) / (our / 1000));
  printf("  sha256sum                    %8.1f ms  %6.0f MiB/s\n", their,
         static_cast<double>(kTotalBytes) / (1 << 20) / (their / 1000));
  printf("  ratio ours/sha256sum         %8.2f   (goal <= 1.10)\n", our / their);
  printf("  the same again, from the cache  %8.1f ms (nothing read)\n", Median(cached));
  return 0;
}

int BenchPackageDatabase() {
  const std::string dpkg = kv::bench::FindProgram({"/usr/bin/dpkg", "/bin/dpkg"});
  if (dpkg.empty() || access("/var/lib/dpkg/info", R_OK) != 0) {
    printf("no Debian package database here: skipped\n");
    return 0;
  }
  std::vector<double> loads;
  size_t files = 0;
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    std::unique_ptr<kv::platform::InstalledFiles> installed;
    kv::platform::LoadInstalledFiles("/", &installed);
    loads.push_back(Milliseconds(Clock::now() - start));
    files = installed->FileCount();
  }
  // dpkg -S knows a file by the path its package records (/bin/ls), not by
  // the real one the kernel names (/usr/bin/ls): asked for the recorded one.
  const std::vector<std::string> paths = {"/bin/ls", "/bin/bash", "/bin/sleep", "/bin/cp",
                                          "/usr/bin/dpkg"};
  double dpkgTotal = 0;
  for (const std::string& path : paths) {
    const double ms = kv::bench::TimeProgram({dpkg, "-S", path}, "/dev/null");
    if (ms < 0) {
      printf("dpkg -S %s failed\n", path.c_str());
      return 1;
    }
    dpkgTotal += ms;
  }
  // Each of the paths checked against the loaded record: its digest compared.
  std::unique_ptr<kv::platform::InstalledFiles> installed;
  kv::platform::LoadInstalledFiles("/", &installed);
  const auto start = Clock::now();
  int unchanged = 0;
  for (const std::string& path : paths) {
    const std::string real = fs::canonical(path).string();
    struct stat info {};
    stat(real.c_str(), &info);
    const kv::core::FileIdentity image{static_cast<uint64_t>(info.st_dev),
                                       static_cast<uint64_t>(info.st_ino)};
    unchanged += installed->Check(real, image) == kv::platform::InstalledState::Installed;
  }
  const double checks = Milliseconds(Clock::now() - start);
  const double perPath = dpkgTotal / static_cast<double>(paths.size());
  printf("package database (%zu paths):\n", files);
  printf("  ours, loading it whole (median of 5)    %8.1f ms, once\n", Median(loads));
  printf("  ours, checking %zu paths (MD5 compared)  %8.1f ms (%d as installed)\n", paths.size(),
         checks, unchanged);
  printf("  dpkg -S, %zu paths one by one            %8.1f ms (%.1f ms a path)\n", paths.size(),
         dpkgTotal, perPath);
  printf("  the load costs as much as dpkg -S of %.0f paths\n", Median(loads) / perPath);
  return 0;
}

// A capture of connections established connections held by holders
// processes, as the helper reports it; each process runs an image of its own.
kv::core::CaptureReport CaptureOf(size_t connections, uint32_t holders) {
  kv::core::CaptureReport report;
  for (uint32_t id = 1; id <= holders; ++id) {
    kv::core::ProcessRow process;
    process.Name = "holder-" + std::to_string(id);
    process.ExecutablePath = "/home/user/.local/bin/holder-" + std::to_string(id);
    process.ProcessId = 1000 + id;
    process.StartTime = 4242;
    process.User = 1000;
    process.Image = kv::core::FileIdentity{2049, 500000 + id};
    report.processes.push_back(process);
  }
  for (size_t i = 0; i < connections; ++i) {
    const std::string local = "10.1.0.2:" + std::to_string(20000 + i % 40000);
    const std::string remote =
        "10.2." + std::to_string(i / 250 % 250) + "." + std::to_string(i % 250 + 1) + ":443";
    char line[160];
    snprintf(line, sizeof line, "  TCP    %-23s%-23s%-16s%u", local.c_str(), remote.c_str(),
             "ESTABLISHED", 1000 + static_cast<uint32_t>(i % holders) + 1);
    kv::core::CaptureLine captured;
    captured.text = line;
    captured.socket = true;
    report.lines.push_back(std::move(captured));
  }
  report.digest = std::string(64, '0');
  return report;
}

// 64 hexadecimal digits of its own for n.
std::string HexOf(uint64_t n) {
  char digits[65];
  for (int i = 0; i < 64; ++i) {
    n = n * 6364136223846793005ull + 1442695040888963407ull;
    digits[i] = "0123456789abcdef"[(n >> 60) & 15];
  }
  return std::string(digits, 64);
}

// One check's work over the capture, as the monitor does it: the pass (off
// the window's thread, reading the image facts the monitor shares with it),
// the paths the path list shows of its rows, and the images it asks for.
// Identity data when facts and tools are given.
struct CheckWork {
  const kv::core::CaptureReport* capture = nullptr;
  const kv::core::KnownTools* tools = nullptr;
  const kv::core::ImageFactsMap* facts = nullptr;
  size_t rows = 0;  // what the last run listed
  size_t withHash = 0;
  size_t toRead = 0;  // images it asked for: none, every one is known

  double RunMs() {
    const auto start = Clock::now();
    kv::core::PassInput input;
    input.capture = capture;
    input.suspicious = tools ? &tools->Names() : &kv::core::SuspiciousPrograms();
    input.knownTools = tools;
    input.imageFacts = facts;
    input.isOwnProcess = [](uint32_t id) { return id == 1; };
    kv::core::PassResult result = kv::core::RunVerificationPass(input);
    std::vector<std::string> paths;
    paths.reserve(result.rows.size());
    for (const kv::core::ListedConnection& row : result.rows) {
      paths.push_back(kv::core::ShownPath(row));
    }
    std::set<kv::core::ImageOf> asked;
    if (facts) toRead = kv::core::ImagesToRead(result.rows, *facts, &asked, 8192).size();
    const double ms = Milliseconds(Clock::now() - start);
    rows = result.rows.size();
    withHash = 0;
    for (const kv::core::ListedConnection& row : result.rows) withHash += !row.Sha256.empty();
    return ms;
  }
};

int BenchCheckWithIdentities() {
  constexpr size_t kConnections = 10000;
  constexpr int kRounds = 41;
  std::vector<kv::core::KnownTool> added;
  // An administrator's list of known hashes, none of them running here.
  for (uint64_t i = 0; i < 1000; ++i) {
    kv::core::KnownTool tool;
    tool.kind = kv::core::KnownTool::Kind::Sha256;
    tool.sha256 = HexOf(i);
    tool.label = "tool-" + std::to_string(i);
    added.push_back(tool);
  }
  const kv::core::KnownTools tools(added);
  printf("a check of %zu connections, every image known (median of %d):\n", kConnections, kRounds);
  int status = 0;
  for (const uint32_t holders : {100u, 5000u}) {
    const kv::core::CaptureReport capture = CaptureOf(kConnections, holders);
    kv::core::ImageFactsMap facts;
    for (const kv::core::ProcessRow& process : capture.processes) {
      kv::core::ImageFacts& known = facts[{*process.ProcessId, *process.Image, *process.StartTime}];
      known.sha256 = HexOf(1000000 + *process.ProcessId);
      known.mark = "(not from an installed package)";
      // As the monitor keeps them: matched once, when read.
      known.knownTool = tools.Match("", known.sha256.str());
    }
    CheckWork plain{&capture, nullptr, nullptr};
    CheckWork identified{&capture, &tools, &facts};
    std::vector<double> before;
    std::vector<double> with;
    for (int round = 0; round < kRounds; ++round) {
      before.push_back(plain.RunMs());
      with.push_back(identified.RunMs());
    }
    if (plain.rows != kConnections || identified.rows != kConnections ||
        identified.withHash != kConnections || identified.toRead != 0) {
      printf("  the checks listed %zu and %zu rows (%zu with a hash, %zu images asked for)\n",
             plain.rows, identified.rows, identified.withHash, identified.toRead);
      return 1;
    }
    const double ratio = Median(with) / Median(before);
    printf(
        "  %5u holders: with identities %7.2f ms   without %7.2f ms   ratio %.2f (goal <= 1.10)\n",
        holders, Median(with), Median(before), ratio);
    if (ratio > 1.10) status = 1;
  }
  return status;
}

}  // namespace

// With a part's name ("check", "hashing", "packages"), that part alone (to
// profile it); all of them without.
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  int status = 0;
  if (only.empty() || only == "check") status |= BenchCheckWithIdentities();
  if (only.empty() || only == "hashing") status |= BenchHashing();
  if (only.empty() || only == "packages") status |= BenchPackageDatabase();
  return status;
}
