// The digests of programs kept by file identity, the capture helper's answer
// when it hashes an image for the program, the one origin mark a row gets,
// and which listed images are still to be read.

#include <gtest/gtest.h>

#include "core/ImageHashAnswer.h"
#include "core/ImageHashCache.h"
#include "core/ImageRequests.h"
#include "core/OriginMark.h"

namespace kv::core {
namespace {

const std::string kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

TEST(ImageHashCache, ADigestIsFoundOnlyForTheSameFileSizeAndChangeTime) {
  ImageHashCache cache;
  const ImageKey key{{2049, 131}, 4096, 1700000000123456789};
  cache.Store(key, kDigest);
  EXPECT_EQ(cache.Find(key), kDigest);
  ImageKey otherDevice = key;
  otherDevice.file.volume = 2050;
  ImageKey otherInode = key;
  otherInode.file.index = 132;
  ImageKey grown = key;
  grown.size = 4097;
  ImageKey changed = key;
  changed.changeTime += 1;  // one nanosecond later: written or its mode changed
  for (const ImageKey& other : {otherDevice, otherInode, grown, changed}) {
    EXPECT_FALSE(cache.Find(other));
  }
}

TEST(ImageHashCache, DropsTheLeastRecentlyUsedWhenFull) {
  ImageHashCache cache(2);
  const ImageKey a{{1, 1}, 1, 1};
  const ImageKey b{{1, 2}, 1, 1};
  const ImageKey c{{1, 3}, 1, 1};
  cache.Store(a, "a");
  cache.Store(b, "b");
  EXPECT_EQ(cache.Find(a), "a");  // a is now used more recently than b
  cache.Store(c, "c");
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.Find(a), "a");
  EXPECT_FALSE(cache.Find(b));
  EXPECT_EQ(cache.Find(c), "c");
  cache.Store(c, "c2");  // stored again: replaced, not added
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.Find(c), "c2");
}

TEST(ImageHashAnswer, RoundTripsEveryState) {
  for (const ImageFileState state :
       {ImageFileState::File, ImageFileState::Deleted, ImageFileState::Memory}) {
    const ImageDigest digest{{{66306, 1835011}, 1234567, -5}, kDigest, state};
    std::string error;
    EXPECT_EQ(ParseImageHashAnswer(FormatImageHashAnswer(digest), &error), digest) << error;
  }
  EXPECT_EQ(FormatImageHashAnswer({{{1, 2}, 3, 4}, kDigest, ImageFileState::Deleted}),
            "kelvaro-image-sha256 1 1 2 3 4 " + kDigest + " deleted\n");
  // The program the loader runs, whatever bytes its path holds.
  const ImageDigest loaded{{{1, 2}, 3, 4}, kDigest, ImageFileState::File, "/tmp/my\ntool -"};
  EXPECT_EQ(FormatImageHashAnswer(loaded),
            "kelvaro-image-sha256 1 1 2 3 4 " + kDigest + " file /tmp/my%0Atool%20-\n");
  std::string error;
  EXPECT_EQ(ParseImageHashAnswer(FormatImageHashAnswer(loaded), &error), loaded) << error;
}

TEST(ImageHashAnswer, AnythingElseIsRefused) {
  const std::string good = "kelvaro-image-sha256 1 1 2 3 4 " + kDigest + " file\n";
  std::string error;
  ASSERT_TRUE(ParseImageHashAnswer(good, &error)) << error;
  const std::string bad[] = {
      "",
      good.substr(0, good.size() - 1),                                // no line end
      good + "x",                                                     // more after it
      good + good,                                                    // two answers
      "kelvaro-image-sha256 2 1 2 3 4 " + kDigest + " file\n",        // another version
      "kelvaro-image-sha256 1 1 2 3 " + kDigest + " file\n",          // a field missing
      "kelvaro-image-sha256 1 1 2 3 4 " + kDigest + " file /a /b\n",  // one too many
      "kelvaro-image-sha256 1 1 2 3 4 " + kDigest + " file %\n",      // an empty program
      "kelvaro-image-sha256 1 1 2 3 4 " + kDigest + " file -\n",      // a missing one
      "kelvaro-image-sha256 1 1 2 3 4 " + kDigest + " file /a%ZZ\n",  // out of form
      "kelvaro-image-sha256 1 1  2 3 4 " + kDigest + " file\n",       // two spaces
      "kelvaro-image-sha256 1 -1 2 3 4 " + kDigest + " file\n",       // negative device
      "kelvaro-image-sha256 1 1 2 -3 4 " + kDigest + " file\n",       // negative size
      "kelvaro-image-sha256 1 01 2 3 4 " + kDigest + " file\n",       // leading zero
      "kelvaro-image-sha256 1 1 2 3 -0 " + kDigest + " file\n",       // minus zero
      "kelvaro-image-sha256 1 1 2 3 +4 " + kDigest + " file\n",       // plus sign
      "kelvaro-image-sha256 1 1 2 3 4x " + kDigest + " file\n",       // not a number
      "kelvaro-image-sha256 1 18446744073709551616 2 3 4 " + kDigest + " file\n",  // too big
      "kelvaro-image-sha256 1 1 2 3 4 " + kDigest.substr(1) + " file\n",           // 63 digits
      "kelvaro-image-sha256 1 1 2 3 4 " + std::string(64, 'A') + " file\n",        // upper case
      "kelvaro-image-sha256 1 1 2 3 4 " + kDigest + " gone\n",                     // state
      "kelvaro-image-sha256 1 1 2 3 4 " + kDigest + " file\r\n",
  };
  for (const std::string& answer : bad) {
    EXPECT_FALSE(ParseImageHashAnswer(answer, &error)) << answer;
    EXPECT_FALSE(error.empty());
  }
}

TEST(ImageHashAnswer, TheRequestIsThreeDecimalNumbers) {
  EXPECT_EQ(ParseImageHashRequest("1234", "66306", "1835011"),
            (ImageHashRequest{1234, {66306, 1835011}}));
  EXPECT_FALSE(ParseImageHashRequest("12a", "1", "1"));
  EXPECT_FALSE(ParseImageHashRequest("-1", "1", "1"));
  EXPECT_FALSE(ParseImageHashRequest("4294967296", "1", "1"));  // past 32 bits
  EXPECT_FALSE(ParseImageHashRequest("1", "", "1"));
  EXPECT_FALSE(ParseImageHashRequest("1", "1", " 1"));
}

TEST(OriginMark, OneMarkAtMostTheMostTellingFirst) {
  struct Case {
    ImageOrigin origin;
    const char* mark;
  };
  ImageOrigin everything{true, true, true, true, true, true, true};
  const Case cases[] = {
      {{}, ""},
      {everything, "(deleted)"},
      {{false, true, true, true, true, true, true}, "(in memory)"},
      {{false, false, true, true, true, true, true}, "(run through the loader)"},
      {{false, false, false, true, true, true, true}, "(changed since installed)"},
      {{false, false, false, false, true, true, true}, "(in a folder anyone can write)"},
      {{false, false, false, false, false, true, true}, "(not from an installed package)"},
      {{false, false, false, false, false, false, true}, "(no valid signature)"},
  };
  for (const Case& c : cases) EXPECT_EQ(OriginMark(c.origin), c.mark);
}

// A listed program's row: process pid running the file of that inode.
ListedConnection Row(uint32_t pid, uint64_t inode, Owner owner = Owner::Program) {
  ListedConnection row;
  row.ProcessId = std::to_string(pid);
  row.owner = owner;
  row.Image = FileIdentity{1, inode};
  row.ImagePath = "/usr/bin/p" + std::to_string(inode);
  return row;
}

TEST(ImagesToRead, EachImageOnceNeitherKnownNorAskedForYet) {
  // Process 10 and 11 run one file; 10 comes again after another; 13 is
  // known already; 14 is this program's own, never read; 16 carries its
  // hash, which the pass found known.
  std::vector<ListedConnection> rows = {
      Row(10, 100),
      Row(10, 100),
      Row(11, 100),
      Row(12, 200),
      Row(10, 100),
      Row(13, 300),
      Row(14, 400, Owner::Own),
      Row(16, 600),
  };
  rows.back().Sha256 = kDigest;
  ImageFactsMap known;
  known[{13, {1, 300}}] = ImageFacts{kDigest, "", std::nullopt};
  std::set<ImageOf> asked = {{12, {1, 200}}};

  std::vector<ImageWanted> wanted = ImagesToRead(rows, known, &asked, 100);
  std::vector<std::pair<uint32_t, std::string>> got;
  for (const ImageWanted& image : wanted) got.emplace_back(image.of.pid, image.path);
  const std::vector<std::pair<uint32_t, std::string>> expected = {{10, "/usr/bin/p100"},
                                                                  {11, "/usr/bin/p100"}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(asked.size(), 3u);
  // The next check asks for nothing more; past the limit, the asked start afresh.
  EXPECT_TRUE(ImagesToRead(rows, known, &asked, 100).empty());
  EXPECT_EQ(ImagesToRead({Row(15, 500)}, known, &asked, 3).size(), 1u);
  EXPECT_EQ(asked.size(), 1u);
}

TEST(ImagesToRead, AFailedReadingIsAskedForAgainOnceDue) {
  // Its row shows the failure's mark and no hash.
  std::vector<ListedConnection> rows = {Row(20, 700)};
  rows[0].Mark = "(hash not readable)";
  ImageFactsMap known;
  known[{20, {1, 700}}] = ImageFacts{"", "(hash not readable)", std::nullopt};
  known[{20, {1, 700}}].readAgainAtMs = 1000;
  std::set<ImageOf> asked;
  EXPECT_TRUE(ImagesToRead(rows, known, &asked, 100, 999).empty());
  ASSERT_EQ(ImagesToRead(rows, known, &asked, 100, 1000).size(), 1u);
  // Asked for: not again while its answer is on its way.
  EXPECT_TRUE(ImagesToRead(rows, known, &asked, 100, 5000).empty());
  // A reading that succeeded is never due again.
  known[{20, {1, 700}}] = ImageFacts{kDigest, "", std::nullopt};
  asked.clear();
  EXPECT_TRUE(ImagesToRead(rows, known, &asked, 100, 5000).empty());
}

}  // namespace
}  // namespace kv::core
