// Where the journal is kept and what is refused there: SQLite opens the
// file and its -wal and -shm companions by name, so the directory must be
// the user's alone, and nothing in it may be a link or another user's.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "journal/Journal.h"
#include "support/ScopedVariable.h"
#include "support/StatusAssertions.h"
#include "support/TempDir.h"

namespace kv::journal {
namespace {

namespace fs = std::filesystem;
using kv::test::ScopedVariable;

// lstat reports on a link itself, not its target. The 07777 mask keeps the permission, setuid,
// setgid and sticky bits and drops the file type. A failed lstat leaves the mode at 0.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// HOME points at a fresh temporary directory and XDG_DATA_HOME is unset, so the journal goes under
// HOME/.local/share/kelvaro. Members start in declaration order, and home_ comes first because the
// others use its path.
class UsersJournal : public ::testing::Test {
 protected:
  kv::test::TempDir home_{"kv journal home"};
  ScopedVariable homeVariable_{"HOME", home_.path().c_str()};
  ScopedVariable data_{"XDG_DATA_HOME", nullptr};
  const std::string dir_ = home_.path() + "/.local/share/kelvaro";
  const std::string file_ = dir_ + "/journal.sqlite";
};

TEST_F(UsersJournal, IsMadeWithRightsForTheUserAlone) {
  Journal journal;
  ASSERT_TRUE(kv::test::Succeeded(journal.OpenUsersJournal({})));
  EXPECT_EQ(journal.Path(), file_);
  // The directory must be 0700, and the file and both companions 0600.
  EXPECT_EQ(ModeOf(dir_), 0700u);
  EXPECT_EQ(ModeOf(file_), 0600u);
  EXPECT_EQ(ModeOf(file_ + "-wal"), 0600u);
  EXPECT_EQ(ModeOf(file_ + "-shm"), 0600u);

  // XDG_DATA_HOME, when set, is where it goes.
  ScopedVariable data("XDG_DATA_HOME", (home_.path() + "/data").c_str());
  Journal elsewhere;
  ASSERT_TRUE(kv::test::Succeeded(elsewhere.OpenUsersJournal({})));
  EXPECT_EQ(elsewhere.Path(), home_.path() + "/data/kelvaro/journal.sqlite");
}

// One way to tamper with the journal's directory before it is opened. needsRoot marks the cases
// that hand files to another user with chown.
struct Planted {
  const char* what;
  bool needsRoot;
  // Plants it in the journal's directory (given), with a file elsewhere
  // (given) to point a link at.
  std::function<void(const std::string& dir, const std::string& elsewhere)> plant;
  const char* reason;  // what the refusal says
};

// Lets test output name a parameter by its what text.
void PrintTo(const Planted& planted, std::ostream* out) { *out << planted.what; }

class PlantedJournal : public UsersJournal, public ::testing::WithParamInterface<Planted> {};

// The directory is given owner-only rights first, so that the planted change is the only thing
// wrong with it.
TEST_P(PlantedJournal, IsRefusedAndLeftAsItWas) {
  const Planted& c = GetParam();
  if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  fs::create_directories(dir_);
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
  const std::string elsewhere = home_.File("elsewhere");
  std::ofstream(elsewhere) << "not a journal";
  c.plant(dir_, elsewhere);
  Journal journal;
  const platform::Status opened = journal.OpenUsersJournal({});
  EXPECT_FALSE(opened) << c.what;
  EXPECT_FALSE(journal.IsOpen());
  EXPECT_NE(opened.text().find(c.reason), std::string::npos) << c.what << ": " << opened.text();
  // The link target keeps its text, so opening did not write through a planted link.
  EXPECT_EQ(kv::test::ReadWholeFile(elsewhere), "not a journal") << c.what;
}

// Plants a file of nobody's (root only) under name.
std::function<void(const std::string&, const std::string&)> OtherUsersFile(const char* name) {
  return [name](const std::string& dir, const std::string&) {
    const std::string file = dir + "/" + name;
    std::ofstream(file) << "";
    // An ASSERT here returns from this lambda only, but the failure is still recorded.
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  };
}

const Planted kPlanted[] = {
    {"the journal a link", false,
     [](const std::string& dir, const std::string& to) {
       fs::create_symlink(to, dir + "/journal.sqlite");
     },
     "symbolic link"},
    {"its write-ahead log a link", false,
     [](const std::string& dir, const std::string& to) {
       fs::create_symlink(to, dir + "/journal.sqlite-wal");
     },
     "symbolic link"},
    {"its shared memory a dangling link", false,
     [](const std::string& dir, const std::string& to) {
       fs::create_symlink(to + ".missing", dir + "/journal.sqlite-shm");
     },
     "symbolic link"},
    {"the directory open to others", false,
     [](const std::string& dir, const std::string&) { chmod(dir.c_str(), 0777); },
     "other users may write"},
    {"the directory open to its group", false,
     [](const std::string& dir, const std::string&) { chmod(dir.c_str(), 0770); },
     "other users may write"},
    {"the directory a link to one of the user's", false,
     [](const std::string& dir, const std::string& to) {
       const std::string real = to + ".dir";
       fs::create_directory(real);
       // The real directory is removed and replaced by a link to another directory of the user's.
       fs::remove(dir);
       fs::create_directory_symlink(real, dir);
     },
     "not a directory"},
    {"the journal a pipe", false,
     [](const std::string& dir, const std::string&) {
       mkfifo((dir + "/journal.sqlite").c_str(), 0600);
     },
     "not a regular file"},
    {"the journal another user's", true, OtherUsersFile("journal.sqlite"), "another user"},
    {"its write-ahead log another user's", true, OtherUsersFile("journal.sqlite-wal"),
     "another user"},
    {"the directory another user's", true,
     [](const std::string& dir, const std::string&) { chown(dir.c_str(), 65534, 65534); },
     "another user"},
};

// Cases are named by index because their what texts contain spaces, which test names cannot.
INSTANTIATE_TEST_SUITE_P(Journal, PlantedJournal, ::testing::ValuesIn(kPlanted),
                         [](const auto& param) { return "Case" + std::to_string(param.index); });

}  // namespace
}  // namespace kv::journal
