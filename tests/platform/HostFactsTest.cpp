#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/Digest.h"
#include "platform/HostFacts.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"

namespace kv::platform {
namespace {

TEST(HostFacts, NameTheHostTheProgramAndTheTimeZone) {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  const HostFacts facts = ReadHostFacts(1'797'176'542);
  EXPECT_EQ(facts.hostName, host);
  EXPECT_FALSE(facts.system.empty());
  EXPECT_EQ(facts.kernel.rfind("Linux ", 0), 0u) << facts.kernel;
  EXPECT_EQ(facts.executableSha256, Sha256Hex(test::ReadWholeFile(facts.executable)));
  EXPECT_EQ(facts.executableSha256.size(), 64u);
}

TEST(HostFacts, GiveTheOffsetFromUtcAtTheMomentAsked) {
  if (access("/usr/share/zoneinfo/Europe/Paris", R_OK) != 0) GTEST_SKIP() << "no tzdata";
  test::ScopedVariable zone("TZ", "Europe/Paris");
  const HostFacts winter = ReadHostFacts(1'797'176'542);  // December
  EXPECT_EQ(winter.timeZone, "Europe/Paris");
  EXPECT_EQ(winter.utcOffsetSeconds, 3600);
  EXPECT_EQ(ReadHostFacts(1'784'000'000).utcOffsetSeconds, 7200);  // July
}

}  // namespace
}  // namespace kv::platform
