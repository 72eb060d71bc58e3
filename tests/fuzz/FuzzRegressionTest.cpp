// Replays every input saved under fuzz/regressions/ through its fuzz target:
// inputs that once crashed a parser, and seeds that show the usual shapes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FuzzTargets.h"
#include "support/TempDir.h"

namespace {

using Target = int (*)(const uint8_t*, size_t);

// Pairs a folder under fuzz/regressions with the fuzz entry point that replays its files.
struct Case {
  const char* folder;
  Target target;
};

class FuzzRegression : public testing::TestWithParam<Case> {};

TEST_P(FuzzRegression, EverySavedInputRunsClean) {
  const std::filesystem::path folder =
      std::filesystem::path(KV_SOURCE_DIR) / "fuzz" / "regressions" / GetParam().folder;
  int replayed = 0;
  // directory_iterator throws if the folder is absent, and gtest reports that as a failure.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string data = kv::test::ReadWholeFile(entry.path().string());
    SCOPED_TRACE(entry.path().string());
    // Every target must return 0 for every saved file; SCOPED_TRACE names the file that broke.
    EXPECT_EQ(GetParam().target(reinterpret_cast<const uint8_t*>(data.data()), data.size()), 0);
    ++replayed;
  }
  // An empty folder would otherwise pass without testing anything.
  EXPECT_GT(replayed, 0) << "no saved inputs in " << folder;
}

INSTANTIATE_TEST_SUITE_P(Parsers, FuzzRegression,
                         testing::Values(Case{"capture_row", kv::fuzz::FuzzCaptureRow},
                                         Case{"proc_net", kv::fuzz::FuzzProcNet},
                                         Case{"icmp_reply", kv::fuzz::FuzzIcmpReply},
                                         Case{"echo_request", kv::fuzz::FuzzEchoRequest},
                                         Case{"display_text", kv::fuzz::FuzzDisplayText},
                                         Case{"known_tools", kv::fuzz::FuzzKnownTools},
                                         Case{"image_hash_answer", kv::fuzz::FuzzImageHashAnswer},
                                         Case{"mapped_files", kv::fuzz::FuzzMappedFiles}),
                         [](const testing::TestParamInfo<Case>& param) {
                           // The folder name becomes the test's name, so it may hold only letters,
                           // digits and underscores.
                           return std::string(param.param.folder);
                         });

}  // namespace
