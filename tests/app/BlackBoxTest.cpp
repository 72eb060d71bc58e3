// The built program as a user meets it: started on a virtual X display with
// its own TEMP, driven by real clicks at its controls' places.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "XServer.h"
#include "support/TempDir.h"

namespace {

using kv::test::XServer;

constexpr int kNarrowTwips = 2440;
constexpr int kWideTwips = 10820;

// The window was drawn in twips. Its width in twips counts the window's
// border, so the scale is read off the change of width between the two views.
struct Scale {
  double pixelsPerTwip;
  int X(int twips) const { return static_cast<int>(twips * pixelsPerTwip + 0.5); }
};

// Verdict colours of the window itself, as 0xRRGGBB.
constexpr long kGreen = 0x00C000;
constexpr long kYellow = 0xC0C000;

class BlackBox : public testing::Test {
 protected:
  void SetUp() override {
    if (!x_.Available()) GTEST_SKIP() << x_.SkipReason();
    // A start-up probe of 0.0.0.0 is never sent: the program starts offline
    // without asking any name server outside this machine.
    program_ = kv::test::Spawn(std::string(KV_BINARY_DIR) + "/vantrel", {},
                               {"DISPLAY=" + x_.Display(), "TEMP=" + temp_.path(),
                                "KV_REFERENCE_HOST=0.0.0.0", "QT_QPA_PLATFORM=xcb"});
    ASSERT_GT(program_, 0) << "vantrel did not start";
  }
  void TearDown() override {
    if (program_ > 0 && !kv::test::WaitForExit(program_, 0)) {
      kill(program_, SIGKILL);
      kv::test::WaitForExit(program_, 5000);
    }
  }

  XServer x_;
  kv::test::TempDir temp_{"kv black box"};
  pid_t program_ = -1;
};

TEST_F(BlackBox, StartsNarrowAndTopmostWidensPaintsAVerdictAndQuits) {
  const std::string window = x_.FindWindow("KV 3.3.1", 20000);
  ASSERT_FALSE(window.empty()) << "no window captioned \"KV 3.3.1\" appeared";
  EXPECT_NE(x_.Property(window, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE"), std::string::npos)
      << "the main window is not kept on top";

  int width = 0;
  int height = 0;
  ASSERT_TRUE(x_.Geometry(window, &width, &height));
  // ">" (Command10) widens the window; it is tall enough to be hit with a
  // rough scale.
  const Scale rough{static_cast<double>(width) / kNarrowTwips};
  x_.Click(window, rough.X(2145 + 120), rough.X(435 + 600));
  int wide = 0;
  for (int i = 0; i < 50 && wide <= width; ++i) {
    usleep(100000);
    x_.Geometry(window, &wide, &height);
  }
  ASSERT_GT(wide, width) << "the window did not widen on \">\"";
  const Scale scale{static_cast<double>(wide - width) / (kWideTwips - kNarrowTwips)};
  EXPECT_NEAR(scale.pixelsPerTwip * 1440, 96, 30) << "the widths do not match the two views";

  // "ON" (Command5) runs a verification at once: the window takes the green
  // or the yellow verdict, depending on what this machine is connected to.
  x_.Click(window, scale.X(15 + 217), scale.X(915 + 180));
  long colour = -1;
  for (int i = 0; i < 50 && colour != kGreen && colour != kYellow; ++i) {
    usleep(100000);
    // The bare strip of window between "Quit" and the black panel under it.
    colour = x_.Pixel(window, scale.X(1000), scale.X(1680));
  }
  EXPECT_TRUE(colour == kGreen || colour == kYellow) << "window colour " << std::hex << colour;

  // "Quit" (Command2, wide view) ends the program within a second.
  x_.Click(window, scale.X(10275 + 217), scale.X(2265 + 157));
  EXPECT_TRUE(kv::test::WaitForExit(program_, 1000)) << "vantrel still runs a second after Quit";
}

}  // namespace
