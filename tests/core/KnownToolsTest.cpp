// The known tools as data: the lines of a known-tools file, good and bad,
// and how a running program is matched by name, by hash and by the original
// file name its executable carries.

#include <gtest/gtest.h>

#include "core/KnownTools.h"
#include "core/SuspiciousPrograms.h"

namespace kv::core {
namespace {

const std::string kPuttyHash(64, 'a');
const std::string kOtherHash = std::string(63, '0') + "1";

TEST(KnownToolsFile, EachLineIsAnEntryACommentOrAnErrorWithItsFileAndLine) {
  const std::string text =
      "# tools seen on our network\n"                       // 1 comment
      "\n"                                                  // 2 blank
      "name nc.traditional\n"                               // 3
      "  name   Remote Admin.exe   # spaces inside kept\n"  // 4
      "sha256 " +
      std::string(64, 'A') + " putty.exe\r\n" +           // 5 upper case, CR LF
      "sha256 " + kOtherHash + "   the dropper v2  \n" +  // 6 label with spaces
      "nmae putty\n"                                      // 7 unknown entry
      "name\n"                                            // 8 no name
      "name    # only a comment\n"                        // 9 no name either
      "sha256 abc putty.exe\n"                            // 10 too short
      "sha256 " +
      std::string(63, 'a') + "g putty.exe\n" +    // 11 not hex
      "sha256 " + kPuttyHash + "\n" +             // 12 no label
      "sha256 " + kPuttyHash + "0 putty.exe\n" +  // 13 65 digits
      "NAME putty\n"                              // 14 keywords are lower case
      "name memfd:\n"                             // 15 empty once compared
      "name last line without its end";           // 16
  const KnownToolsText parsed = ParseKnownTools(text, "/etc/kelvaro/known-tools");

  ASSERT_EQ(parsed.tools.size(), 5u);
  EXPECT_EQ(parsed.tools[0].kind, KnownTool::Kind::Name);
  EXPECT_EQ(parsed.tools[0].name, "nc.traditional");
  EXPECT_EQ(parsed.tools[0].line, 3u);
  EXPECT_EQ(parsed.tools[0].file, "/etc/kelvaro/known-tools");
  EXPECT_EQ(parsed.tools[1].name, "Remote Admin.exe");
  EXPECT_EQ(parsed.tools[1].line, 4u);
  EXPECT_EQ(parsed.tools[2].kind, KnownTool::Kind::Sha256);
  EXPECT_EQ(parsed.tools[2].sha256, kPuttyHash);  // kept in lower case
  EXPECT_EQ(parsed.tools[2].label, "putty.exe");
  EXPECT_EQ(parsed.tools[3].sha256, kOtherHash);
  EXPECT_EQ(parsed.tools[3].label, "the dropper v2");
  EXPECT_EQ(parsed.tools[4].name, "last line without its end");
  EXPECT_EQ(parsed.tools[4].line, 16u);

  const std::vector<std::string> expected = {
      "/etc/kelvaro/known-tools:7: unknown entry \"nmae\" (expected name or sha256)",
      "/etc/kelvaro/known-tools:8: name needs the image name after it",
      "/etc/kelvaro/known-tools:9: name needs the image name after it",
      "/etc/kelvaro/known-tools:10: sha256 needs 64 hexadecimal digits",
      "/etc/kelvaro/known-tools:11: sha256 needs 64 hexadecimal digits",
      "/etc/kelvaro/known-tools:12: sha256 needs a label after the digits (what the tool is)",
      "/etc/kelvaro/known-tools:13: sha256 needs 64 hexadecimal digits",
      "/etc/kelvaro/known-tools:14: unknown entry \"NAME\" (expected name or sha256)",
      "/etc/kelvaro/known-tools:15: the image name is empty once trimmed",
  };
  EXPECT_EQ(parsed.errors, expected);
}

TEST(KnownToolsFile, WhatABadLineHoldsIsShownEscapedAndANulByteIsRefused) {
  const KnownToolsText parsed =
      ParseKnownTools(std::string("\x1b[31m x\nname a\0b\n", 17), "kt\x1b");
  EXPECT_TRUE(parsed.tools.empty());
  ASSERT_EQ(parsed.errors.size(), 2u);
  EXPECT_EQ(parsed.errors[0], "kt\\x1b:1: unknown entry \"\\x1b[31m\" (expected name or sha256)");
  EXPECT_EQ(parsed.errors[1], "kt\\x1b:2: a NUL byte in the line");
}

TEST(KnownTools, TheSixteenBuiltInNamesStayFirstAndAddedNamesFollow) {
  const KnownTools tools(
      ParseKnownTools("name nc.traditional\nsha256 " + kPuttyHash + " putty.exe", "list").tools);
  ASSERT_EQ(tools.Names().size(), 17u);
  EXPECT_TRUE(
      std::equal(SuspiciousPrograms().begin(), SuspiciousPrograms().end(), tools.Names().begin()));
  EXPECT_EQ(tools.Names().back(), "nc.traditional");
}

TEST(KnownTools, MatchesByNameByHashAndByOriginalName) {
  // A hash named twice keeps the first entry's label (the administrator's
  // file is read before the user's).
  const KnownTools tools(ParseKnownTools("name nc.traditional\nsha256 " + kPuttyHash +
                                             " putty.exe\nsha256 " + kOtherHash +
                                             " dropper\nsha256 " + kPuttyHash + " a later entry",
                                         "list")
                             .tools);
  using By = KnownToolMatch::By;
  struct Case {
    const char* label;
    std::string name;
    std::optional<std::string> sha256;
    std::optional<std::string> original;
    By by;
    std::string tool;
  };
  const std::string upperPutty(64, 'A');
  const Case cases[] = {
      {"built-in name", "PUTTY", std::nullopt, std::nullopt, By::Name, "putty.exe"},
      {"added name", "nc.traditional", std::nullopt, std::nullopt, By::Name, "nc.traditional"},
      {"renamed, known by hash", "svchost.exe", kPuttyHash, std::nullopt, By::Sha256, "putty.exe"},
      {"hash in upper case", "svchost.exe", upperPutty, std::nullopt, By::Sha256, "putty.exe"},
      {"name wins over hash", "putty", kOtherHash, std::nullopt, By::Name, "putty.exe"},
      {"hash not on the list", "ssh", std::string(64, 'b'), std::nullopt, By::None, ""},
      {"no hash", "ssh", std::nullopt, std::nullopt, By::None, ""},
      {"a hash out of form", "ssh", kPuttyHash + "0", std::nullopt, By::None, ""},
      {"renamed PE keeps its name", "setup.exe", std::nullopt, "PuTTY.exe", By::OriginalName,
       "putty.exe"},
      {"hash before original name", "setup.exe", kOtherHash, "putty.exe", By::Sha256, "dropper"},
      {"empty name", "", std::nullopt, std::nullopt, By::None, ""},
  };
  for (const Case& c : cases) {
    const KnownToolMatch match = tools.Match(c.name, c.sha256, c.original);
    EXPECT_EQ(match.by, c.by) << c.label;
    EXPECT_EQ(match.tool, c.tool) << c.label;
    EXPECT_EQ(static_cast<bool>(match), c.by != By::None) << c.label;
  }
}

TEST(KnownTools, TheWarningNamesWhatItRunsAsAndWhatItIs) {
  EXPECT_EQ(KnownToolText("svchost.exe", {KnownToolMatch::By::Sha256, "putty.exe"}),
            "svchost.exe (is putty.exe by its SHA-256)");
  EXPECT_EQ(KnownToolText("setup.exe", {KnownToolMatch::By::OriginalName, "putty.exe"}),
            "setup.exe (is putty.exe by its original file name)");
  EXPECT_EQ(KnownToolText("putty", {KnownToolMatch::By::Name, "putty.exe"}), "putty");
  EXPECT_EQ(KnownToolText("ssh", {}), "ssh");
  // A label comes from a file anyone with the right may write: shown escaped.
  EXPECT_EQ(KnownToolText("x", {KnownToolMatch::By::Sha256, "evil\x1b[2J"}),
            "x (is evil\\x1b[2J by its SHA-256)");
}

}  // namespace
}  // namespace kv::core
