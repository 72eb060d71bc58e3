#include <gtest/gtest.h>

#include "core/JournalSettings.h"

namespace kv::core {
namespace {

TEST(JournalSettings, ReadsTheBoundsAndPassesOverOtherSettings) {
  JournalSettings settings;
  std::string error;
  EXPECT_TRUE(
      ParseJournalSettings("# kept for a year\n"
                           "colour = blue\n"
                           "  journal_max_days = 365  \r\n"
                           "journal_max_megabytes=50\n",
                           &settings, &error))
      << error;
  EXPECT_EQ(settings.maxDays, 365);
  EXPECT_EQ(settings.maxBytes, 50LL << 20);
}

TEST(JournalSettings, AValueThatIsNoPositiveNumberIsAnErrorAndTheDefaultStays) {
  for (const char* bad : {"journal_max_days = -3", "journal_max_days = 0", "journal_max_days = 9x",
                          "journal_max_days =", "journal_max_days = 99999999999999999999"}) {
    JournalSettings settings;
    std::string error;
    EXPECT_FALSE(ParseJournalSettings(std::string("\n") + bad, &settings, &error)) << bad;
    EXPECT_EQ(settings.maxDays, 90) << bad;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace kv::core
