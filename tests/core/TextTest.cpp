// Texts from outside made fit to show on one line and to keep as evidence.

#include <gtest/gtest.h>

#include "core/Text.h"

namespace kv::core {
namespace {

TEST(EscapeForDisplay, KeepsTextAndWritesWhatBreaksALineOrIsNotUtf8AsEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"firefox", "firefox"},
      {"Gestionnaire de tâches", "Gestionnaire de tâches"},  // UTF-8 stays as it is
      {"日本語.exe", "日本語.exe"},
      {"", ""},
      {"two\nlines", "two\\x0alines"},
      {"cr\rlf", "cr\\x0dlf"},
      {"bell\x07 esc\x1b[31m", "bell\\x07 esc\\x1b[31m"},
      {"tab\there", "tab\\x09here"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      // Bytes that are not UTF-8 are kept as their values, never replaced.
      {"caf\xe9", "caf\\xe9"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xc3", "\\xc3"},                    // cut short
      {"\xc0\xaf", "\\xc0\\xaf"},           // overlong form of "/"
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      // Characters that break or reorder the line.
      {"\xc2\x85next", "\\u0085next"},
      {"a\xe2\x80\xa8"
       "b",
       "a\\u2028b"},
      {"evil\xe2\x80\xaegpj.exe", "evil\\u202egpj.exe"},
  };
  for (const auto& [raw, shown] : cases) {
    EXPECT_EQ(EscapeForDisplay(raw), shown) << shown;
  }
}

TEST(EscapeForDisplay, WritesCharactersThatShowNothingAsEscapes) {
  // Each of these hides inside a name that then reads as another.
  const std::pair<std::string, std::string> cases[] = {
      {"put\u200Bty.exe", "put\\u200bty.exe"},   // zero-width space
      {"a\u200Cb\u200Dc", "a\\u200cb\\u200dc"},  // zero-width non-joiner and joiner
      {"\u200Eltr\u200Frtl\u061C", "\\u200eltr\\u200frtl\\u061c"},
      {"\u2066putty.exe\u2069", "\\u2066putty.exe\\u2069"},  // isolate around the name
      {"\u202Aa\u202Bb\u202Cc\u202Dd", "\\u202aa\\u202bb\\u202cc\\u202dd"},
      {"pu\u00ADtty", "pu\\u00adtty"},  // soft hyphen
      {"w\u2060j\u2064i\u206Ax\u206Fy", "w\\u2060j\\u2064i\\u206ax\\u206fy"},
      {"\uFEFFbom", "\\ufeffbom"},
      {"mongolian\u180E", "mongolian\\u180e"},
      {"annotation\uFFF9\uFFFB", "annotation\\ufff9\\ufffb"},
      {"variation\uFE0F", "variation\\ufe0f"},
      {"filler\u3164", "filler\\u3164"},
      // Tag characters, past U+FFFF, keep all their digits.
      {"putty\U000E0041\U000E007F", "putty\\U000e0041\\U000e007f"},
      {"\U000E0001lang", "\\U000e0001lang"},
      // Their visible neighbours stay as they are.
      {"\u00AC\u00AE\u2010\u2070\uFFFC\uFFFD", "\u00AC\u00AE\u2010\u2070\uFFFC\uFFFD"},
      {"\U0001F600\U000E1000", "\U0001F600\U000E1000"},
  };
  for (const auto& [raw, shown] : cases) {
    EXPECT_EQ(EscapeForDisplay(raw), shown) << shown;
  }
}

TEST(WithoutFormatCharacters, LeavesTheTextAsItReads) {
  const std::pair<std::string, std::string> cases[] = {
      {"put\u200Bty.exe", "putty.exe"},
      {"\u2066\u202Eputty\u2069\uFEFF", "putty"},
      {"pu\u00ADtty\U000E0041\U000E007F", "putty"},
      {"\u200B\u200C\u2060", ""},
      // Bytes that are not UTF-8, or a format character cut short, stay.
      {"put\xffty", "put\xffty"},
      {"putty\xe2\x80", "putty\xe2\x80"},
      {"\u00ACt\u00E9\u2010", "\u00ACt\u00E9\u2010"},
  };
  for (const auto& [raw, visible] : cases) {
    EXPECT_EQ(WithoutFormatCharacters(raw), visible) << EscapeForDisplay(raw);
  }
}

TEST(TextRules, TrimAndCaseRules) {
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("\ta\t"), "\ta\t");  // spaces only
  EXPECT_TRUE(EqualsIgnoringCase("PuTTY.EXE", "putty.exe"));
  EXPECT_FALSE(EqualsIgnoringCase("putty.exe", "putty.ex"));
  EXPECT_FALSE(EqualsIgnoringCase("\xc3\xa9", "\xc3\x89"));  // only ASCII letters fold
  EXPECT_TRUE(StartsWithIgnoringCase("NETCAT.exe", "net"));
  EXPECT_FALSE(StartsWithIgnoringCase("ne", "net"));
}

}  // namespace
}  // namespace kv::core
