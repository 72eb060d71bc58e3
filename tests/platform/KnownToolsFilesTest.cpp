// Where the known tools are added to, and how the files are read: each
// file's entries in turn, its bad lines and an unreadable file reported, a
// missing file no error.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/KnownToolsFiles.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"

namespace kv::test {
namespace {

TEST(KnownToolsFiles, TheAdministratorsFileThenTheUsersOwn) {
  {
    ScopedVariable config("XDG_CONFIG_HOME", "/home/someone/conf");
    EXPECT_EQ(platform::KnownToolsFilePaths(),
              (std::vector<std::string>{"/etc/kelvaro/known-tools",
                                        "/home/someone/conf/kelvaro/known-tools"}));
  }
  // Unset, or not absolute (invalid for an XDG variable): ~/.config.
  for (const char* value : {static_cast<const char*>(nullptr), "relative/conf"}) {
    ScopedVariable config("XDG_CONFIG_HOME", value);
    ScopedVariable home("HOME", "/home/someone");
    EXPECT_EQ(platform::KnownToolsFilePaths().back(), "/home/someone/.config/kelvaro/known-tools");
  }
}

TEST(KnownToolsFiles, EachFilesEntriesCountAndItsBadLinesAreReported) {
  TempDir dir("kv known tools");
  const std::string admin = dir.File("admin");
  const std::string user = dir.File("user");
  const std::string folder = dir.File("a folder");
  std::ofstream(admin) << "name nc.traditional\nsha256 nothex dropper\n";
  std::ofstream(user) << "# mine\nsha256 " << std::string(64, 'c') << " putty.exe\n";
  std::filesystem::create_directory(folder);
  const core::KnownToolsText loaded =
      platform::LoadKnownToolsFiles({admin, dir.File("missing"), folder, user});
  ASSERT_EQ(loaded.tools.size(), 2u);
  EXPECT_EQ(loaded.tools[0].name, "nc.traditional");
  EXPECT_EQ(loaded.tools[0].file, admin);
  EXPECT_EQ(loaded.tools[1].label, "putty.exe");
  EXPECT_EQ(loaded.tools[1].file, user);
  EXPECT_EQ(loaded.tools[1].line, 2u);
  ASSERT_EQ(loaded.errors.size(), 2u);
  EXPECT_EQ(loaded.errors[0], admin + ":2: sha256 needs 64 hexadecimal digits");
  EXPECT_EQ(loaded.errors[1].rfind(folder + ": cannot be read: ", 0), 0u) << loaded.errors[1];
}

}  // namespace
}  // namespace kv::test
