// A program's identity on Windows: the original file name a renamed copy
// keeps in its version resource, matched against the known tools; the
// running image's SHA-256 streamed through CNG; the mark of an unsigned
// program; where the known-tools files are.

#include <gtest/gtest.h>
#include <windows.h>

#include "core/ImageHashAnswer.h"
#include "core/KnownTools.h"
#include "core/OriginMark.h"
#include "platform/Digest.h"
#include "platform/ImageHash.h"
#include "platform/ImageOrigin.h"
#include "platform/InstalledFiles.h"
#include "platform/KnownToolsFiles.h"
#include "platform/OriginalFileName.h"
#include "support/WinTestSupport.h"

namespace kv::test {
namespace {

// A renamed copy of the tiny program built as putty.exe, in a folder of its
// own. Not called after a program of the system: Wine reads its own
// svchost.exe, say, in place of any file of that name.
class RenamedTool : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path() + "\\updater.exe";
    const std::string built = ProgramDirectory() + "\\kv-wintest-renamed.exe";
    ASSERT_TRUE(CopyFileA(built.c_str(), path_.c_str(), TRUE)) << built;
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(RenamedTool, ItsOriginalFileNameSaysWhatItIs) {
  const std::optional<std::string> original = platform::OriginalFileName(path_);
  ASSERT_TRUE(original);
  EXPECT_EQ(*original, "PuTTY.exe");
  const core::KnownTools tools;
  const core::KnownToolMatch match = tools.Match("updater.exe", std::nullopt, original);
  EXPECT_EQ(match.by, core::KnownToolMatch::By::OriginalName);
  EXPECT_EQ(core::KnownToolText("updater.exe", match),
            "updater.exe (is putty.exe by its original file name)");
}

TEST_F(RenamedTool, AProgramWithoutAVersionResourceHasNoOriginalName) {
  EXPECT_FALSE(platform::OriginalFileName(ProgramDirectory() + "\\kv-wintest-child.exe"));
  EXPECT_FALSE(platform::OriginalFileName(dir_.path() + "\\missing.exe"));
}

TEST_F(RenamedTool, TheRunningImageHashesAsItsFileWithItsKey) {
  Child running(path_, {});
  ASSERT_TRUE(running.ok());
  core::ImageDigest digest;
  const platform::Status hashed = platform::HashProcessImage(running.Id(), {}, &digest);
  ASSERT_TRUE(hashed) << hashed.text();
  const std::optional<std::string> bytes = ReadIfThere(path_);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(digest.sha256, platform::Sha256Hex(*bytes));  // the one-shot digest
  EXPECT_EQ(digest.key.size, bytes->size());
  EXPECT_EQ(digest.state, core::ImageFileState::File);

  // Another file than the one listed is refused.
  core::FileIdentity other = digest.key.file;
  other.index += 1;
  EXPECT_FALSE(platform::HashProcessImage(running.Id(), other, &digest));
  // By its path, the same key.
  core::ImageKey key;
  ASSERT_TRUE(platform::ReadImageKeyByPath(path_, digest.key.file, &key));
  EXPECT_EQ(key, digest.key);
}

TEST_F(RenamedTool, AnUnsignedProgramIsMarked) {
  std::unique_ptr<platform::InstalledFiles> signatures;
  ASSERT_TRUE(platform::LoadInstalledFiles("", &signatures));
  EXPECT_EQ(signatures->Check(path_, {}), platform::InstalledState::Unsigned);
  const core::ImageOrigin origin =
      platform::ReadImageOrigin(path_, core::ImageFileState::File, {}, *signatures);
  EXPECT_EQ(core::OriginMark(origin), "(no valid signature)");
}

TEST(KnownToolsFilesOnWindows, TheMachinesFileThenTheUsersOwn) {
  const std::vector<std::string> paths = platform::KnownToolsFilePaths();
  ASSERT_EQ(paths.size(), 2u);
  for (const std::string& path : paths) {
    EXPECT_TRUE(path.ends_with("\\Kelvaro\\known-tools")) << path;
  }
}

}  // namespace
}  // namespace kv::test
