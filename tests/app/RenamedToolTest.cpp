// A known tool under an ordinary name, as an intruder renames one: the
// user's list of known tools holds its SHA-256, and the window turns red,
// naming both what it runs as and what it is. The image is read off the
// window's thread, so the first check may list it yellow.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "TrustFixture.h"
#include "UserGestures.h"
#include "platform/ImageHash.h"
#include "support/Controls.h"
#include "support/TempDir.h"
#include "ui/FindControl.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

constexpr int kWaitMs = 15000;

class RenamedTool : public TrustTest {
 protected:
  // The test client as name in a folder anyone may write to, made unlike
  // any other copy (bytes after its end change no program), and its SHA-256.
  std::string UniqueClient(const std::string& name, std::string* sha256) {
    std::filesystem::permissions(open_.path(), std::filesystem::perms::all);
    const std::string program = open_.File(name);
    std::filesystem::copy_file(KV_BINARY_DIR "/kv-test-client", program);
    std::ofstream(program, std::ios::app) << "kv renamed tool " << getpid() << " " << this;
    std::filesystem::permissions(
        program, std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    EXPECT_TRUE(platform::Sha256OfFile(program, sha256).ok());
    return program;
  }

  // The user's known-tools file (under XDG_CONFIG_HOME) holds text.
  void UsersKnownTools(const std::string& text) {
    std::filesystem::create_directories(config_.path() + "/kelvaro");
    std::ofstream(config_.path() + "/kelvaro/known-tools") << text;
  }

  TempDir open_{"kv open folder"};
  TempDir config_{"kv known tools"};
};

TEST_F(RenamedTool, AToolKnownByItsHashIsRedWhateverItsNameAndABadLineIsSaid) {
  std::string sha256;
  const std::string program = UniqueClient("svchost", &sha256);
  UsersKnownTools("# added by the user\nsha256 12345 too short\nsha256 " + sha256 + " putty.exe\n");
  const ScopedEnvironment config("XDG_CONFIG_HOME", config_.path().c_str());
  ASSERT_GT(StartClient("client", program, {"hold"}), 0) << net_.error();
  const bool ran = RunApplication({}, [&](LiveApplication& live) {
    const std::string said = FindControl<QLabel>(live.Main(), kMessageLine)->text().toStdString();
    EXPECT_NE(said.find(config_.path() + "/kelvaro/known-tools:2: "), std::string::npos) << said;
    Click(FindControl<QPushButton>(live.Main(), kWatchButton));
    ASSERT_TRUE(WaitUntil([&] { return !live.messages.shown.empty(); }, kWaitMs))
        << "listed: " << testing::PrintToString(Listed(live.Main()));
    const std::string warning = live.messages.shown.back().text;
    EXPECT_NE(warning.find("software svchost (is putty.exe by its SHA-256) located on your hard "
                           "drive " +
                           program + " (in a folder anyone can write)"),
              std::string::npos)
        << warning;
    EXPECT_EQ(Colour(&live.Main()), Design(kWindowRed));
  });
  EXPECT_TRUE(ran) << net_.error();
}

}  // namespace
}  // namespace kv::test
