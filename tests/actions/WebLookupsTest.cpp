// The web look-ups through the real opener, with a recording xdg-open first
// on PATH.

#include <QAction>
#include <QListWidget>
#include <QPushButton>

#include "MainWindowFixture.h"
#include "actions/SelectionLinkage.h"
#include "actions/WebLookups.h"
#include "support/Controls.h"
#include "support/RecordingXdgOpen.h"
#include "ui/FindControl.h"

using kv::ui::FindControl;
using namespace kv::test::controls;

namespace kv::actions {
namespace {

// Fixture for the web look-ups through the real opener: xdgOpen_ is declared before opener_, so
// the recording xdg-open is in place before platform::MakeUrlOpener builds the opener, and
// linkage_ comes before lookups_ so row clicks set the selected values the look-up buttons read.
class WebLookupsTest : public test::MainWindowFixture {
 protected:
  // Clicks button and returns the address the opener was started with.
  std::string OpenedBy(QPushButton* button) {
    // Each opening adds one recorded line, so the wait asks for one more line than before; fewer
    // lines after the wait means the opener never started.
    button->click();
    const auto lines = xdgOpen_.WaitForLines(++opened_);
    if (lines.size() != opened_) return "(opener not started)";
    const std::string& line = lines.back();
    // A recorded line starts with the argument count and a space; "1 " means the address came as a
    // single argument and is returned without that prefix.
    return line.starts_with("1 ") ? line.substr(2) : "(not one argument) " + line;
  }

  test::RecordingXdgOpen xdgOpen_;
  // Count of openings so far in the test, which is also the line count the recording should reach
  // after the next one.
  size_t opened_ = 0;
  std::unique_ptr<platform::UrlOpener> opener_ = platform::MakeUrlOpener();
  SelectionLinkage linkage_{form, state, values};
  WebLookups lookups_{form, state, values, *opener_, messages};
};

// The wide and narrow buttons of each pair must open the same address, built from the selected
// row.
TEST_F(WebLookupsTest, TwinsOpenTheSitesWithTheSelectedConnection) {
  Fill({{"svchost.exe", "812", "203.0.113.5:443", "C:/Windows/svchost.exe"}});
  ClickProgramRow(0);
  for (QPushButton* locate : {FindControl<QPushButton>(form, kLocationButton),
                              FindControl<QPushButton>(form, kNarrowLocationButton)}) {
    // Only the host is sent: the ":443" port of the listed endpoint is dropped by the selection.
    EXPECT_EQ(OpenedBy(locate), "http://www.geodatatool.com/?ip=203.0.113.5");
  }
  for (QPushButton* info : {FindControl<QPushButton>(form, kProcessInfoButton),
                            FindControl<QPushButton>(form, kNarrowProcessInfoButton)}) {
    EXPECT_EQ(OpenedBy(info), "http://www.file.net/fr/search/?q=svchost.exe");
  }
}

// Cases: empty values give the bare prefix; ':' becomes %3A and a space %20, not '+'; '&', '=',
// '#' and '+' are encoded so the address cannot add a second "ip" parameter; UTF-8 'é' becomes
// %C3%A9, '%' becomes %25, and '~', '_', '-', '.' stay as they are.
TEST_F(WebLookupsTest, ValuesAreEncodedSoTheyStayOneQueryValue) {
  struct Case {
    QString address;
    QString name;
    std::string location;
    std::string info;
  };
  const Case cases[] = {
      {"", "", "http://www.geodatatool.com/?ip=", "http://www.file.net/fr/search/?q="},
      {"2001:db8::1", "my app.exe", "http://www.geodatatool.com/?ip=2001%3Adb8%3A%3A1",
       "http://www.file.net/fr/search/?q=my%20app.exe"},
      {"1.2.3.4&ip=5.6.7.8", "a&b=c#d+e.exe",
       "http://www.geodatatool.com/?ip=1.2.3.4%26ip%3D5.6.7.8",
       "http://www.file.net/fr/search/?q=a%26b%3Dc%23d%2Be.exe"},
      {"", QString::fromUtf8("caf\xc3\xa9 100%~_-.exe"), "http://www.geodatatool.com/?ip=",
       "http://www.file.net/fr/search/?q=caf%C3%A9%20100%25~_-.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // The values are set directly, with no row selected, so each case reaches the buttons
    // unchanged.
    values.SelectedRemoteAddress = c.address;
    state.SelectedProcessName = c.name;
    EXPECT_EQ(OpenedBy(FindControl<QPushButton>(form, kNarrowLocationButton)), c.location);
    EXPECT_EQ(OpenedBy(FindControl<QPushButton>(form, kNarrowProcessInfoButton)), c.info);
  }
}

// With PATH pointing at an empty directory, xdg-open cannot be found; PATH is put back before any
// assertion so a failed ASSERT cannot leave it changed for later tests.
TEST_F(WebLookupsTest, AnOpenerThatCannotStartIsToldNotSilent) {
  Fill({{"svchost.exe", "812", "203.0.113.5:443", "C:/Windows/svchost.exe"}});
  ClickProgramRow(0);
  const test::TempDir empty("kv no opener");
  const std::string saved = getenv("PATH");
  setenv("PATH", empty.path().c_str(), 1);
  FindControl<QPushButton>(form, kLocationButton)->click();
  FindControl<QPushButton>(form, kProcessInfoButton)->click();
  setenv("PATH", saved.c_str(), 1);
  // Each failed click shows one message: the designed text, the address, a line break, then a
  // reason that names xdg-open.
  const std::vector<std::string> shown = ShownTexts();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].starts_with(std::string(kWebPageNotOpenedMessage) +
                                   "http://www.geodatatool.com/?ip=203.0.113.5\n"))
      << shown[0];
  EXPECT_NE(shown[0].find("xdg-open"), std::string::npos) << shown[0];
  EXPECT_TRUE(shown[1].starts_with(std::string(kWebPageNotOpenedMessage) +
                                   "http://www.file.net/fr/search/?q=svchost.exe\n"))
      << shown[1];
}

TEST_F(WebLookupsTest, ThePathListOffersTheProgramsHashLookUpOnceItsHashIsKnown) {
  Fill({{"svchost", "812", "203.0.113.5:443", "/tmp/svchost"}});
  ClickProgramRow(0);
  QListWidget* paths = FindControl<QListWidget>(form, kPathList);
  ASSERT_EQ(paths->contextMenuPolicy(), Qt::ActionsContextMenu);
  ASSERT_EQ(paths->actions().size(), 1);
  QAction* lookUp = paths->actions()[0];
  // Not read yet: said, nothing opened.
  lookUp->trigger();
  // With no hash yet only the message is shown and nothing is opened, so opened_ is not raised
  // here.
  ASSERT_EQ(ShownTexts(), std::vector<std::string>{kHashNotKnownMessage});
  const std::string sha256 = "2b8a6f1e0c4d3b5a697887766554433221100ffeeddccbbaa99887766554433a";
  // SelectedConnection was set by the row click above; giving it a hash is enough for the next
  // trigger to open.
  state.SelectedConnection->Sha256 = sha256;
  lookUp->trigger();
  const auto lines = xdgOpen_.WaitForLines(++opened_);
  ASSERT_EQ(lines.size(), opened_);
  // The hash is appended to the path as it is, under https, unlike the two query look-ups.
  EXPECT_EQ(lines.back(), "1 https://www.virustotal.com/gui/file/" + sha256);
}

}  // namespace
}  // namespace kv::actions
