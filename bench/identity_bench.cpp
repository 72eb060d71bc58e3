// Identity of programs: hashing 100 programs never seen before (1 GiB in
// all, each a running process) through the inspector, beside sha256sum over
// the same files in the same run; and loading the package database beside
// `dpkg -S` of a handful of paths.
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
#include <string>
#include <vector>

#include "BenchSupport.h"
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

}  // namespace

int main() {
  int status = BenchHashing();
  status |= BenchPackageDatabase();
  return status;
}
