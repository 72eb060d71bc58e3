// Which process names are the programs intruders use, as Linux shows them.

#include <gtest/gtest.h>

#include "core/SuspiciousPrograms.h"
#include "core/Text.h"

namespace kv::core {
namespace {

TEST(SuspiciousPrograms, SixteenNamesInTheirOrder) {
  const std::vector<std::string>& names = SuspiciousPrograms();
  ASSERT_EQ(names.size(), 16u);
  EXPECT_EQ(names.front(), "putty.exe");
  EXPECT_EQ(names[13], "HbtWeatherOnTray.exe");
  EXPECT_EQ(names.back(), "msbb.exe");
}

TEST(SuspiciousPrograms, NamesAreMatchedAsLinuxShowsPrograms) {
  const ProgramList list(SuspiciousPrograms());
  struct Case {
    const char* name;
    int row;
  };
  const Case cases[] = {
      {"putty.exe", 0},
      {"PUTTY.EXE", 0},  // letter case
      {"putty", 0},      // a build for Linux, or a renamed copy
      {"Putty", 0},
      {" putty.exe", 0},  // blanks around it
      {"putty.exe ", 0},
      {"\tputty\n", 0},
      {"memfd:putty.exe", 0},  // run from memory, no file on disk
      {"memfd: putty", 0},
      {"HbtWeatherOnTray", 13},
      {"msbb.EXE", 15},
      {"putty.exe.old", -1},  // another name
      {"puttygen", -1},
      {"put", -1},
      {"", -1},
      {".exe", -1},
      {"memfd:", -1},
      {"firefox", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(list.Find(c.name), c.row) << '"' << c.name << '"';
}

TEST(SuspiciousPrograms, CharactersThatShowNothingDoNotHideAName) {
  const ProgramList list(SuspiciousPrograms());
  struct Case {
    const char* name;
    int row;
  };
  const Case cases[] = {
      {"put\u200Bty.exe", 0},                // zero-width space inside
      {"p\u200Cu\u200Dt\u2060ty", 0},        // joiners, word joiner
      {"\u2066putty.exe\u2069", 0},          // bidirectional isolate around it
      {"\u202Eputty.exe\u202C", 0},          // override around it
      {"pu\u00ADtty.exe", 0},                // soft hyphen
      {"putty\U000E0041\U000E007F.exe", 0},  // tag characters
      {"\uFEFFputty.e\u200Bxe", 0},          // inside the ending too
      {" \u200B putty \u200B ", 0},          // between the blanks around it
      {"memfd:\u200Bputty", 0},              // after the memory prefix
      {"msbb\u180E.exe", 15},
      {"\u200B\u200C\u2060\uFEFF", -1},  // nothing but format characters
      {"\u00AD.exe", -1},
      {"put\xffty", -1},                  // not UTF-8: not a character left out
      {"putty\xe2\x80\x8b\xe2\x80", -1},  // a zero-width space cut short
      {"put\u00A0ty", -1},                // a no-break space shows as a space
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list.Find(c.name), c.row) << EscapeForDisplay(c.name);
  }
  // A row that reads as nothing holds no name, not even an invisible one.
  EXPECT_EQ(ProgramList({"\u200B", "putty"}).Find("\u200D"), -1);
}

TEST(SuspiciousPrograms, ListRowsAreComparedTheSameWay) {
  const ProgramList list({"nc", " Tool.EXE ", "memfd:x.exe"});
  EXPECT_EQ(list.Find("nc.exe"), 0);
  EXPECT_EQ(list.Find("tool"), 1);
  EXPECT_EQ(list.Find("x"), 2);
  EXPECT_EQ(ComparableProgramName("  memfd:Ab.Exe "), "Ab");
  EXPECT_EQ(ComparableProgramName("\u2066A\u200Bb.exe\u2069"), "Ab");
}

}  // namespace
}  // namespace kv::core
