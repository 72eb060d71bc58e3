// The running image of real processes: its SHA-256 read through the
// process's own link (a copy, a deleted or replaced file, a program run from
// memory), the cache that reads a program once, the capture helper hashing
// for an ordinary user, and the origin mark of each kind of program.

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <tuple>
#include <vector>

#include "core/ImageHashAnswer.h"
#include "core/OriginMark.h"
#include "platform/CaptureTestSupport.h"
#include "platform/HelperImageHash.h"
#include "platform/ImageHash.h"
#include "platform/ImageInspector.h"
#include "platform/ImageOrigin.h"
#include "platform/InstalledFiles.h"
#include "platform/Privileges.h"
#include "platform/linux/ElfHeader.h"
#include "support/ProgramInterpreter.h"
#include "support/StatusAssertions.h"
#include "support/TempDir.h"
#include "support/TestUser.h"

extern char** environ;

namespace kv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSleep = "/usr/bin/sleep";

core::FileIdentity IdentityOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {};
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

core::FileIdentity IdentityOf(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return {};
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// What sha256sum (or md5sum) says of a file: the reference the digests must match.
std::string ReferenceDigest(const char* tool, const std::string& path) {
  const ProgramRun run = RunProgram({std::string("/usr/bin/") + tool, path});
  return run.exitCode == 0 ? run.out.substr(0, run.out.find(' ')) : std::string();
}

// A process started by exec in a child; the constructor returns once exec
// has happened (a pipe closed on exec). Killed and reaped when it goes.
class Started {
 public:
  explicit Started(const std::function<void()>& exec) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      exec();
      _exit(127);
    }
    close(ready[1]);
    char ignored;
    while (read(ready[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    close(ready[0]);
  }
  ~Started() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
  uint32_t Pid() const { return static_cast<uint32_t>(pid_); }

 private:
  pid_t pid_ = -1;
};

std::function<void()> Exec(const std::string& path) {
  return [path] { execl(path.c_str(), path.c_str(), "300", static_cast<char*>(nullptr)); };
}

// A copy of sleep in dir, executable by anyone.
std::string CopyOfSleep(const std::string& dir, const std::string& name = "copy-of-sleep") {
  const std::string copy = dir + "/" + name;
  fs::copy_file(kSleep, copy, fs::copy_options::overwrite_existing);
  chmod(copy.c_str(), 0755);
  return copy;
}

// sleep run from memory (memfd_create, then fexecve): no file ever named it.
std::unique_ptr<Started> StartFromMemory(core::FileIdentity* image) {
  const int memory = memfd_create("kv-tool", 0);
  if (memory < 0) return nullptr;
  const std::string bytes = ReadWholeFile(kSleep);
  if (write(memory, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    close(memory);
    return nullptr;
  }
  *image = IdentityOf(memory);
  auto process = std::make_unique<Started>([memory] {
    char* const argv[] = {const_cast<char*>("kv-tool"), const_cast<char*>("300"), nullptr};
    fexecve(memory, argv, environ);
  });
  close(memory);
  return process;
}

class ImageHashTest : public testing::Test {
 protected:
  void SetUp() override {
    if (access(kSleep, X_OK) != 0) GTEST_SKIP() << kSleep << " is not here";
    sleepDigest_ = ReferenceDigest("sha256sum", kSleep);
    ASSERT_EQ(sleepDigest_.size(), 64u);
  }
  std::string sleepDigest_;
};

TEST_F(ImageHashTest, ARunningCopyHashesAsSha256sumSaysWithItsFileKey) {
  TempDir dir("kv image hash");
  const std::string copy = CopyOfSleep(dir.path());
  Started process(Exec(copy));
  core::ImageDigest digest;
  ASSERT_TRUE(Succeeded(platform::HashProcessImage(process.Pid(), IdentityOf(copy), &digest)));
  EXPECT_EQ(digest.sha256, sleepDigest_);
  EXPECT_EQ(digest.state, core::ImageFileState::File);
  struct stat info {};
  ASSERT_EQ(stat(copy.c_str(), &info), 0);
  EXPECT_EQ(digest.key.file, IdentityOf(copy));
  EXPECT_EQ(digest.key.size, static_cast<uint64_t>(info.st_size));
  EXPECT_EQ(digest.key.changeTime,
            static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec);
}

// The process's own link opens the image that runs, whatever became of its
// name: removed, or replaced by another program under the same name.
TEST_F(ImageHashTest, ADeletedOrReplacedFileStillGivesTheImageThatRuns) {
  TempDir dir("kv image hash");
  const std::string removed = CopyOfSleep(dir.path(), "removed");
  const std::string replaced = CopyOfSleep(dir.path(), "replaced");
  const core::FileIdentity removedImage = IdentityOf(removed);
  const core::FileIdentity replacedImage = IdentityOf(replaced);
  Started fromRemoved(Exec(removed));
  Started fromReplaced(Exec(replaced));
  ASSERT_EQ(unlink(removed.c_str()), 0);
  {
    std::ofstream other(replaced + ".new");
    other << "#!/bin/sh\necho another program\n";
  }
  ASSERT_EQ(rename((replaced + ".new").c_str(), replaced.c_str()), 0);

  for (const auto& [process, image] :
       {std::pair{&fromRemoved, removedImage}, std::pair{&fromReplaced, replacedImage}}) {
    core::ImageDigest digest;
    ASSERT_TRUE(Succeeded(platform::HashProcessImage(process->Pid(), image, &digest)));
    EXPECT_EQ(digest.sha256, sleepDigest_);
    EXPECT_EQ(digest.state, core::ImageFileState::Deleted);
  }
}

TEST_F(ImageHashTest, AProgramRunFromMemoryIsHashedAndKnownAsSuch) {
  core::FileIdentity image;
  const std::unique_ptr<Started> process = StartFromMemory(&image);
  ASSERT_TRUE(process);
  core::ImageDigest digest;
  ASSERT_TRUE(Succeeded(platform::HashProcessImage(process->Pid(), image, &digest)));
  EXPECT_EQ(digest.sha256, sleepDigest_);
  EXPECT_EQ(digest.state, core::ImageFileState::Memory);
}

TEST_F(ImageHashTest, AnotherFileThanTheOneListedIsRefused) {
  TempDir dir("kv image hash");
  const std::string copy = CopyOfSleep(dir.path());
  Started process(Exec(copy));
  core::FileIdentity other = IdentityOf(copy);
  other.index += 1;
  core::ImageDigest digest;
  const platform::Status status = platform::HashProcessImage(process.Pid(), other, &digest);
  EXPECT_FALSE(status);
  EXPECT_FALSE(platform::AccessDenied(status));
  EXPECT_NE(status.text().find("no longer runs"), std::string::npos) << status.text();
}

// Blocks of 1 MiB: a file that ends just past one, an empty one.
TEST(FileDigest, LargeAndEmptyFilesHashAsSha256sumSays) {
  TempDir dir("kv file digest");
  const std::string large = dir.File("large");
  const std::string empty = dir.File("empty");
  {
    std::ofstream out(large, std::ios::binary);
    for (int i = 0; i < (3 << 20) + 7; ++i) out.put(static_cast<char>(i * 7 + (i >> 11)));
    std::ofstream(empty, std::ios::binary).flush();
  }
  for (const std::string& path : {large, empty}) {
    std::string hex;
    ASSERT_TRUE(Succeeded(platform::Sha256OfFile(path, &hex)));
    EXPECT_EQ(hex, ReferenceDigest("sha256sum", path)) << path;
  }
}

// The findings of an inspector, waited for.
class Findings {
 public:
  platform::ImageInspector::Done Sink() {
    return [this](platform::ImageFindings findings) {
      std::lock_guard<std::mutex> lock(mutex_);
      all_.push_back(std::move(findings));
      arrived_.notify_all();
    };
  }
  std::vector<platform::ImageFindings> WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return all_.size() >= count; });
    return all_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<platform::ImageFindings> all_;
};

TEST_F(ImageHashTest, TheInspectorReadsAProgramOnceHoweverManyProcessesRunIt) {
  TempDir dir("kv image hash");
  const std::string copy = CopyOfSleep(dir.path());
  Started first(Exec(copy));
  Started second(Exec(copy));
  platform::ImageRoutes routes = platform::SystemImageRoutes(CaptureHelper());
  int reads = 0;  // only the worker thread counts
  routes.hash = [&reads, hash = routes.hash](const platform::ImageRequest& request,
                                             core::ImageDigest* digest) {
    ++reads;
    return hash(request, digest);
  };
  Findings findings;
  platform::ImageInspector inspector(routes, findings.Sink());
  const core::FileIdentity image = IdentityOf(copy);
  inspector.Inspect({first.Pid(), image, copy});
  inspector.Inspect({second.Pid(), image, copy});
  inspector.Inspect({first.Pid(), image, copy});  // still waiting: dropped
  ASSERT_TRUE(Succeeded(inspector.Start()));
  ASSERT_EQ(findings.WaitFor(2).size(), 2u);
  inspector.Inspect({first.Pid(), image, copy});  // the next tick
  const std::vector<platform::ImageFindings> all = findings.WaitFor(3);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(reads, 1);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_TRUE(Succeeded(all[i].status));
    EXPECT_EQ(all[i].sha256, sleepDigest_);
    EXPECT_EQ(all[i].fromCache, i > 0);
    EXPECT_FALSE(all[i].throughHelper);
  }
  EXPECT_EQ(all[1].request.pid, second.Pid());
}

// The capture listed the image with the time its file last changed. A file
// changed since may hold another program: no digest speaks for that row.
TEST_F(ImageHashTest, AFileChangedSinceItWasListedGivesNoDigest) {
  TempDir dir("kv image hash");
  const std::string copy = CopyOfSleep(dir.path());
  Started process(Exec(copy));
  struct stat info {};
  ASSERT_EQ(stat(copy.c_str(), &info), 0);
  const int64_t changed =
      static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  Findings findings;
  platform::ImageInspector inspector(platform::SystemImageRoutes(CaptureHelper()), findings.Sink());
  ASSERT_TRUE(Succeeded(inspector.Start()));
  const core::FileIdentity image = IdentityOf(copy);
  inspector.Inspect({process.Pid(), image, copy, 0, changed - 1});
  inspector.Inspect({process.Pid(), image, copy, 0, changed});
  const std::vector<platform::ImageFindings> all = findings.WaitFor(2);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_FALSE(all[0].status);
  EXPECT_TRUE(all[0].sha256.empty());
  EXPECT_TRUE(Succeeded(all[1].status));
  EXPECT_EQ(all[1].sha256, sleepDigest_);
}

TEST_F(ImageHashTest, AProcessThatEndedLeavesAFailureToShow) {
  Findings findings;
  platform::ImageInspector inspector(platform::SystemImageRoutes(CaptureHelper()), findings.Sink());
  ASSERT_TRUE(Succeeded(inspector.Start()));
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  inspector.Inspect({static_cast<uint32_t>(ended), IdentityOf(kSleep), kSleep});
  const std::vector<platform::ImageFindings> all = findings.WaitFor(1);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_FALSE(all[0].status);
  EXPECT_TRUE(all[0].sha256.empty());
}

// A copy of the capture helper in dir (opened to every user) with the rights
// the package gives it; "" when setcap cannot give them here.
std::string HelperWithItsRights(const std::string& dir) {
  chmod(dir.c_str(), 0755);
  const std::string helper = dir + "/vantrel-netstat";
  fs::copy_file(CaptureHelper(), helper, fs::copy_options::overwrite_existing);
  const std::string setcap =
      "PATH=/usr/sbin:/sbin:$PATH setcap "
      "cap_dac_read_search,cap_sys_ptrace+ep '" +
      helper + "' 2>/dev/null";
  return system(setcap.c_str()) == 0 ? helper : "";
}

// The capture helper hashes for the program what the program may not read.
class HelperHashTest : public ImageHashTest {
 protected:
  void SetUp() override {
    ImageHashTest::SetUp();
    if (IsSkipped()) return;
    copy_ = CopyOfSleep(dir_.path());
    process_ = std::make_unique<Started>(Exec(copy_));
    image_ = IdentityOf(copy_);
  }
  TempDir dir_{"kv helper hash"};
  std::string copy_;
  std::unique_ptr<Started> process_;
  core::FileIdentity image_;
};

// Run by root, or by an ordinary user for a program of their own.
TEST_F(HelperHashTest, TheHelperAnswersInOneStrictLine) {
  const ProgramRun run = RunProgram({CaptureHelper(), "--hash", std::to_string(process_->Pid()),
                                     std::to_string(image_.volume), std::to_string(image_.index)});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string error;
  const std::optional<core::ImageDigest> digest = core::ParseImageHashAnswer(run.out, &error);
  ASSERT_TRUE(digest) << error << ": " << run.out;
  EXPECT_EQ(digest->sha256, sleepDigest_);
  EXPECT_EQ(digest->key.file, image_);

  core::ImageDigest through;
  ASSERT_TRUE(Succeeded(
      platform::HashImageThroughHelper(CaptureHelper(), process_->Pid(), image_, &through)));
  EXPECT_EQ(through, *digest);
}

// What only a reader with the helper's rights can tell of another user's
// program comes with the digest: its file is gone, or it never had one.
TEST_F(HelperHashTest, TheAnswerSaysWhenTheFileIsGoneOrWasNeverThere) {
  ASSERT_EQ(unlink(copy_.c_str()), 0);
  core::FileIdentity inMemory;
  const std::unique_ptr<Started> fromMemory = StartFromMemory(&inMemory);
  ASSERT_TRUE(fromMemory);
  for (const auto& [pid, image, state] :
       {std::tuple{process_->Pid(), image_, core::ImageFileState::Deleted},
        std::tuple{fromMemory->Pid(), inMemory, core::ImageFileState::Memory}}) {
    core::ImageDigest digest;
    ASSERT_TRUE(Succeeded(platform::HashImageThroughHelper(CaptureHelper(), pid, image, &digest)));
    EXPECT_EQ(digest.sha256, sleepDigest_);
    EXPECT_EQ(digest.state, state);
  }
}

TEST_F(HelperHashTest, TheHelperRefusesAnotherFileAndArgumentsOutOfForm) {
  const std::string pid = std::to_string(process_->Pid());
  const ProgramRun mismatch =
      RunProgram({CaptureHelper(), "--hash", pid, std::to_string(image_.volume),
                  std::to_string(image_.index + 1)});
  EXPECT_EQ(mismatch.exitCode, 1);
  EXPECT_EQ(mismatch.out, "");
  EXPECT_NE(mismatch.err.find("no longer runs"), std::string::npos) << mismatch.err;
  core::ImageDigest digest;
  const platform::Status refused = platform::HashImageThroughHelper(
      CaptureHelper(), process_->Pid(), {image_.volume, image_.index + 1}, &digest);
  EXPECT_NE(refused.text().find("no longer runs"), std::string::npos) << refused.text();

  for (const std::vector<std::string>& args : {std::vector<std::string>{"--hash", pid, "1"},
                                               {"--hash", pid, "1", "2", "3"},
                                               {"--hash", "-" + pid, "1", "2"},
                                               {"--hash", pid, "0x10", "2"}}) {
    std::vector<std::string> argv = {CaptureHelper()};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramRun run = RunProgram(argv);
    EXPECT_EQ(run.exitCode, 2) << args[2];
    EXPECT_EQ(run.out, "");
  }
}

// An ordinary user's program may not open root's image; the helper without
// its rights may not either, and with them (as the package installs it) it
// answers.
TEST_F(HelperHashTest, AnOrdinaryUserGetsTheDigestOnlyFromTheHelperWithItsRights) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "needs root to run the helper as an ordinary user";
  chmod(dir_.path().c_str(), 0755);
  const std::string helper = dir_.File("vantrel-netstat");
  fs::copy_file(CaptureHelper(), helper);
  const std::vector<std::string> ask = {helper, "--hash", std::to_string(process_->Pid()),
                                        std::to_string(image_.volume),
                                        std::to_string(image_.index)};
  const ProgramRun without = RunProgram(ask, true);
  EXPECT_EQ(without.exitCode, 1);
  EXPECT_NE(without.err.find("Permission denied"), std::string::npos) << without.err;

  const std::string setcap =
      "PATH=/usr/sbin:/sbin:$PATH setcap "
      "cap_dac_read_search,cap_sys_ptrace+ep '" +
      helper + "' 2>/dev/null";
  if (system(setcap.c_str()) != 0) GTEST_SKIP() << "setcap cannot give a file capability here";
  const ProgramRun with = RunProgram(ask, true);
  ASSERT_EQ(with.exitCode, 0) << with.err;
  std::string error;
  const std::optional<core::ImageDigest> digest = core::ParseImageHashAnswer(with.out, &error);
  ASSERT_TRUE(digest) << error;
  EXPECT_EQ(digest->sha256, sleepDigest_);
}

// The inspector of an ordinary user: root's program is hashed by the helper
// with its rights, then found in the cache by its file's key, which the user
// may look at without reading the file.
TEST_F(HelperHashTest, TheInspectorOfAnOrdinaryUserAsksTheHelperOnceForAnotherUsersProgram) {
  std::string why;
  if (!TestUser::Available(&why)) GTEST_SKIP() << why;
  const std::string helper = HelperWithItsRights(dir_.path());
  if (helper.empty()) GTEST_SKIP() << "setcap cannot give a file capability here";
  TestUser user;
  ASSERT_TRUE(user.ok()) << user.error();
  std::vector<platform::ImageFindings> all;
  {
    AsUser as(user);
    ASSERT_TRUE(as.ok());
    Findings findings;
    platform::ImageInspector inspector(platform::SystemImageRoutes(helper), findings.Sink());
    ASSERT_TRUE(Succeeded(inspector.Start()));
    inspector.Inspect({process_->Pid(), image_, copy_});
    ASSERT_EQ(findings.WaitFor(1).size(), 1u);
    inspector.Inspect({process_->Pid(), image_, copy_});
    all = findings.WaitFor(2);
  }
  ASSERT_EQ(all.size(), 2u);
  for (const platform::ImageFindings& found : all) {
    EXPECT_TRUE(Succeeded(found.status));
    EXPECT_EQ(found.sha256, sleepDigest_);
  }
  EXPECT_TRUE(all[0].throughHelper);
  EXPECT_FALSE(all[1].throughHelper);
  EXPECT_TRUE(all[1].fromCache);
}

// A copy of sleep started through the system's loader ("ld.so COPY 300"),
// as an intruder starts a known tool so that the process names the loader.
class LoaderRunTest : public ImageHashTest {
 protected:
  void SetUp() override {
    ImageHashTest::SetUp();
    if (IsSkipped()) return;
    loader_ = InterpreterOf(kSleep);
    if (loader_.empty()) GTEST_SKIP() << kSleep << " names no program interpreter";
    chmod(dir_.path().c_str(), 0755);
    copy_ = CopyOfSleep(dir_.path(), "svchost");
  }

  // program run by loader; returns once the loader has mapped it.
  std::unique_ptr<Started> StartThroughLoader(const std::string& loader,
                                              const std::string& program) {
    auto process = std::make_unique<Started>([loader, program] {
      execl(loader.c_str(), loader.c_str(), program.c_str(), "300", static_cast<char*>(nullptr));
    });
    EXPECT_TRUE(WaitUntilMapped(process->Pid(), program)) << "the loader never mapped " << program;
    return process;
  }

  // Whether process pid has mapped path, waited for up to ten seconds.
  static bool WaitUntilMapped(uint32_t pid, const std::string& path) {
    const std::string maps = "/proc/" + std::to_string(pid) + "/maps";
    for (int wait = 0; wait < 1000; ++wait) {
      if (ReadWholeFile(maps).find(path) != std::string::npos) return true;
      usleep(10000);
    }
    return false;
  }

  TempDir dir_{"kv loader run"};
  std::string loader_;
  std::string copy_;
};

TEST(ElfHeader, TellsTheLoaderFromProgramsAndOtherFiles) {
  const std::string loader = InterpreterOf(kSleep);
  if (loader.empty()) GTEST_SKIP() << kSleep << " names no program interpreter";
  TempDir dir("kv elf header");
  const std::string text = dir.File("text");
  const std::string empty = dir.File("empty");
  const std::string cut = dir.File("cut");
  std::ofstream(text) << "#!/bin/sh\necho a script\n";
  std::ofstream(empty).flush();
  std::ofstream(cut) << ReadWholeFile(kSleep).substr(0, 40);  // within the file header
  // A 32-bit loader and program, which a 64-bit system runs as well: the
  // file header and one program header each.
  const auto elf32 = [&dir](const std::string& name, uint32_t programHeaderType) {
    Elf32_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS32;
    header.e_ident[EI_DATA] = __BYTE_ORDER == __LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(Elf32_Phdr);
    header.e_phnum = 1;
    Elf32_Phdr programHeader{};
    programHeader.p_type = programHeaderType;
    std::ofstream out(dir.File(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(reinterpret_cast<const char*>(&programHeader), sizeof programHeader);
    return dir.File(name);
  };
  struct Case {
    std::string path;
    core::ElfFacts facts;
  };
  for (const Case& file : {Case{kSleep, {true, true, true}}, Case{loader, {true, true, false}},
                           Case{elf32("loader32", PT_LOAD), {true, true, false}},
                           Case{elf32("program32", PT_INTERP), {true, true, true}}, Case{text, {}},
                           Case{empty, {}}, Case{cut, {}}}) {
    const int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << file.path;
    const std::optional<core::ElfFacts> facts = platform::ReadElfFacts(fd);
    close(fd);
    ASSERT_TRUE(facts) << file.path;
    EXPECT_EQ(facts->elf, file.facts.elf) << file.path;
    EXPECT_EQ(facts->sharedObject, file.facts.sharedObject) << file.path;
    EXPECT_EQ(facts->interpreter, file.facts.interpreter) << file.path;
  }
}

// The system's loader and a copy of it under another name: the program's
// own digest, file and path, never the loader's; the helper says the same.
TEST_F(LoaderRunTest, TheProgramTheLoaderRunsIsHashedNeverTheLoader) {
  const std::string renamed = dir_.File("kworker");
  fs::copy_file(loader_, renamed);
  chmod(renamed.c_str(), 0755);
  for (const std::string& loader : {loader_, renamed}) {
    SCOPED_TRACE(loader);
    const std::unique_ptr<Started> process = StartThroughLoader(loader, copy_);
    core::ImageDigest digest;
    ASSERT_TRUE(Succeeded(platform::HashProcessImage(process->Pid(), IdentityOf(loader), &digest)));
    EXPECT_EQ(digest.sha256, sleepDigest_);
    EXPECT_EQ(digest.key.file, IdentityOf(copy_));
    EXPECT_EQ(digest.loadedProgram, copy_);
    EXPECT_EQ(digest.state, core::ImageFileState::File);

    core::ImageDigest helped;
    ASSERT_TRUE(Succeeded(platform::HashImageThroughHelper(CaptureHelper(), process->Pid(),
                                                           IdentityOf(loader), &helped)));
    EXPECT_EQ(helped, digest);

    Findings findings;
    platform::ImageInspector inspector(platform::SystemImageRoutes(CaptureHelper()),
                                       findings.Sink());
    ASSERT_TRUE(Succeeded(inspector.Start()));
    inspector.Inspect({process->Pid(), IdentityOf(loader), loader});
    const std::vector<platform::ImageFindings> all = findings.WaitFor(1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(Succeeded(all[0].status));
    EXPECT_EQ(all[0].sha256, sleepDigest_);
    EXPECT_EQ(all[0].loadedProgram, copy_);
    EXPECT_EQ(all[0].mark, core::kThroughLoaderMark);
  }
  // Looked at by its path alone, the loader's file gives no key to find a
  // digest by: what its process runs cannot be told from it.
  core::ImageKey key;
  EXPECT_FALSE(platform::ReadImageKeyByPath(loader_, IdentityOf(loader_), &key));
}

// A program removed, or replaced by another file under its name, since the
// loader mapped it: what its path names now is not what runs, so there is no
// digest, and no loader's. Only the one whose name is gone reads as deleted.
TEST_F(LoaderRunTest, AProgramThatCannotBeReadGivesNoDigest) {
  const std::string replaced = CopyOfSleep(dir_.path(), "replaced");
  const std::unique_ptr<Started> removedRun = StartThroughLoader(loader_, copy_);
  const std::unique_ptr<Started> replacedRun = StartThroughLoader(loader_, replaced);
  ASSERT_EQ(unlink(copy_.c_str()), 0);
  std::ofstream(replaced + ".new") << "#!/bin/sh\necho another program\n";
  ASSERT_EQ(rename((replaced + ".new").c_str(), replaced.c_str()), 0);
  struct Case {
    Started* process;
    std::string program;
    core::ImageFileState state;
    std::string mark;
  };
  for (const Case& test :
       {Case{removedRun.get(), copy_, core::ImageFileState::Deleted, core::kDeletedMark},
        Case{replacedRun.get(), replaced, core::ImageFileState::File, ""}}) {
    SCOPED_TRACE(test.program);
    platform::ProcessImageFile file;
    const platform::Status opened =
        platform::OpenProcessImage(test.process->Pid(), IdentityOf(loader_), &file);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(platform::AccessDenied(opened)) << opened.text();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.LoadedProgram(), test.program);
    EXPECT_EQ(file.State(), test.state);

    Findings findings;
    platform::ImageInspector inspector(platform::SystemImageRoutes(CaptureHelper()),
                                       findings.Sink());
    ASSERT_TRUE(Succeeded(inspector.Start()));
    inspector.Inspect({test.process->Pid(), IdentityOf(loader_), loader_});
    const std::vector<platform::ImageFindings> all = findings.WaitFor(1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FALSE(all[0].status);
    EXPECT_EQ(all[0].sha256, "");
    EXPECT_EQ(all[0].loadedProgram, test.program);
    EXPECT_EQ(all[0].mark, test.mark);
  }
}

// A program the loader runs from a folder mounted in the process's own mount
// namespace, as a container's files are: looked up in the process's view of
// the files, where our own has nothing at that path.
TEST_F(LoaderRunTest, AProgramSeenOnlyInTheProcesssOwnViewOfTheFilesIsRead) {
  if (geteuid() != 0) GTEST_SKIP() << "a mount namespace of its own needs root";
  const std::string inner = dir_.File("inner");
  fs::create_directory(inner);
  const std::string program = inner + "/svchost";
  const std::string script = "mount -t tmpfs kv-inner '" + inner + "' && cp " + kSleep + " '" +
                             program + "' && exec '" + loader_ + "' '" + program + "' 300";
  Started process([&script] {
    execl("/usr/bin/unshare", "unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
          script.c_str(), static_cast<char*>(nullptr));
  });
  ASSERT_TRUE(WaitUntilMapped(process.Pid(), program));
  ASSERT_FALSE(fs::exists(program));
  core::ImageDigest digest;
  ASSERT_TRUE(Succeeded(platform::HashProcessImage(process.Pid(), IdentityOf(loader_), &digest)));
  EXPECT_EQ(digest.sha256, sleepDigest_);
  EXPECT_EQ(digest.loadedProgram, program);
}

// Root's program run through the loader, looked at by an ordinary user: the
// user may not see what the process maps; the helper with its rights hashes
// and names the program, and without them nothing is told.
TEST_F(LoaderRunTest, AnotherUsersProgramIsHashedByTheHelperWithItsRightsOrNotAtAll) {
  std::string why;
  if (!TestUser::Available(&why)) GTEST_SKIP() << why;
  const std::string helper = HelperWithItsRights(dir_.path());
  if (helper.empty()) GTEST_SKIP() << "setcap cannot give a file capability here";
  const std::string plain = dir_.File("plain-helper");
  fs::copy_file(CaptureHelper(), plain);
  const std::unique_ptr<Started> process = StartThroughLoader(loader_, copy_);
  TestUser user;
  ASSERT_TRUE(user.ok()) << user.error();
  std::vector<platform::ImageFindings> all;
  {
    AsUser as(user);
    ASSERT_TRUE(as.ok());
    for (const std::string& asked : {helper, plain}) {
      Findings findings;
      platform::ImageInspector inspector(platform::SystemImageRoutes(asked), findings.Sink());
      ASSERT_TRUE(Succeeded(inspector.Start()));
      inspector.Inspect({process->Pid(), IdentityOf(loader_), loader_});
      ASSERT_EQ(findings.WaitFor(1).size(), 1u);
      all.push_back(findings.WaitFor(1)[0]);
    }
  }
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(Succeeded(all[0].status));
  EXPECT_TRUE(all[0].throughHelper);
  EXPECT_EQ(all[0].sha256, sleepDigest_);
  EXPECT_EQ(all[0].loadedProgram, copy_);
  EXPECT_EQ(all[0].mark, core::kThroughLoaderMark);
  EXPECT_FALSE(all[1].status);
  EXPECT_EQ(all[1].sha256, "");
}

// The origin facts of real programs, with this system's package database.
class ImageOriginTest : public ImageHashTest {
 protected:
  void SetUp() override {
    ImageHashTest::SetUp();
    if (IsSkipped()) return;
    if (access("/var/lib/dpkg/info", R_OK) != 0) GTEST_SKIP() << "no Debian package database";
    ASSERT_TRUE(Succeeded(platform::LoadInstalledFiles("/", &installed_)));
  }
  // The facts of a running process, as the inspector gathers them.
  core::ImageOrigin OriginOf(const Started& process, const std::string& path,
                             const core::FileIdentity& image) {
    core::ImageDigest digest;
    EXPECT_TRUE(Succeeded(platform::HashProcessImage(process.Pid(), image, &digest)));
    return platform::ReadImageOrigin(path, digest.state, image, *installed_);
  }
  std::unique_ptr<platform::InstalledFiles> installed_;
};

TEST_F(ImageOriginTest, APackagedProgramHasNoMark) {
  Started process(Exec(kSleep));
  // The kernel names it by its real path, /usr/bin/sleep; coreutils records /bin/sleep.
  const std::string path = fs::canonical(kSleep).string();
  const core::ImageOrigin origin = OriginOf(process, path, IdentityOf(kSleep));
  EXPECT_EQ(origin, core::ImageOrigin{});
  EXPECT_EQ(core::OriginMark(origin), "");
}

TEST_F(ImageOriginTest, EachKindOfProgramGetsItsMark) {
  TempDir dir("kv origin");
  // A folder anyone may write to, sticky or not.
  const std::string open = dir.File("open");
  const std::string sticky = dir.File("sticky");
  fs::create_directory(open);
  fs::create_directory(sticky);
  chmod(open.c_str(), 0777);
  chmod(sticky.c_str(), 01777);
  for (const std::string& folder : {open, sticky}) {
    const std::string copy = CopyOfSleep(folder);
    Started process(Exec(copy));
    const core::ImageOrigin origin = OriginOf(process, copy, IdentityOf(copy));
    EXPECT_TRUE(origin.inWritableFolder) << folder;
    EXPECT_TRUE(origin.notFromPackage) << folder;
    EXPECT_EQ(core::OriginMark(origin), "(in a folder anyone can write)");
  }
  // Deleted: that says more than where it was.
  const std::string copy = CopyOfSleep(open, "deleted");
  const core::FileIdentity image = IdentityOf(copy);
  Started deleted(Exec(copy));
  unlink(copy.c_str());
  EXPECT_EQ(core::OriginMark(OriginOf(deleted, copy, image)), "(deleted)");
}

TEST_F(ImageOriginTest, AProgramRunFromMemoryIsMarkedSo) {
  core::FileIdentity image;
  const std::unique_ptr<Started> process = StartFromMemory(&image);
  ASSERT_TRUE(process);
  EXPECT_EQ(core::OriginMark(OriginOf(*process, "/memfd:kv-tool", image)), "(in memory)");
}

// A package database of its own under a root of its own: a file as
// installed, one changed since, one recorded under /bin (merged /usr), one
// listed without a digest, one that no package holds.
TEST(InstalledFilesTest, TheDatabaseTellsInstalledChangedAndNotInstalledFiles) {
  TempDir root("kv dpkg root");
  fs::create_directories(root.File("var/lib/dpkg/info"));
  fs::create_directories(root.File("usr/bin"));
  fs::create_directory_symlink("usr/bin", root.File("bin"));
  const auto write = [](const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  };
  write(root.File("usr/bin/tool"), "the tool as installed\n");
  write(root.File("usr/bin/changed"), "the tool as installed\n");
  write(root.File("usr/bin/aliased"), "an old-style path\n");
  write(root.File("usr/bin/nodigest"), "listed, no digest\n");
  write(root.File("usr/bin/stranger"), "put here by hand\n");
  const std::string installedMd5 = ReferenceDigest("md5sum", root.File("usr/bin/tool"));
  const std::string aliasedMd5 = ReferenceDigest("md5sum", root.File("usr/bin/aliased"));
  ASSERT_EQ(installedMd5.size(), 32u);
  write(root.File("var/lib/dpkg/info/kvtool.list"),
        "/.\n/usr\n/usr/bin\n/usr/bin/tool\n/usr/bin/changed\n/bin/aliased\n/usr/bin/nodigest\n");
  write(root.File("var/lib/dpkg/info/kvtool.md5sums"), installedMd5 + "  usr/bin/tool\n" +
                                                           installedMd5 + "  usr/bin/changed\n" +
                                                           aliasedMd5 + "  bin/aliased\n");
  write(root.File("var/lib/dpkg/info/kvtool.postinst"), "/usr/bin/stranger\n");  // not a list
  write(root.File("usr/bin/changed"), "the tool, patched by someone\n");

  std::unique_ptr<platform::InstalledFiles> installed;
  ASSERT_TRUE(Succeeded(platform::LoadInstalledFiles(root.path(), &installed)));
  using platform::InstalledState;
  const auto check = [&](const std::string& name) {
    return installed->Check("/usr/bin/" + name, IdentityOf(root.File("usr/bin/" + name)));
  };
  EXPECT_EQ(check("tool"), InstalledState::Installed);
  EXPECT_EQ(check("changed"), InstalledState::Changed);
  EXPECT_EQ(check("aliased"), InstalledState::Installed);
  EXPECT_EQ(check("nodigest"), InstalledState::Installed);
  EXPECT_EQ(check("stranger"), InstalledState::NotInstalled);
  // The file at the path is not the running image: the record says nothing of it.
  EXPECT_EQ(installed->Check("/usr/bin/changed", IdentityOf(root.File("usr/bin/tool"))),
            InstalledState::Unknown);
  EXPECT_EQ(installed->FileCount(), 7u);

  const core::ImageOrigin changed =
      platform::ReadImageOrigin("/usr/bin/changed", core::ImageFileState::File,
                                IdentityOf(root.File("usr/bin/changed")), *installed);
  EXPECT_TRUE(changed.changedSinceInstalled);

  std::unique_ptr<platform::InstalledFiles> none;
  EXPECT_FALSE(platform::LoadInstalledFiles(root.File("nowhere"), &none));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Check("/usr/bin/tool", IdentityOf(root.File("usr/bin/tool"))),
            InstalledState::Unknown);
}

}  // namespace
}  // namespace kv::test
