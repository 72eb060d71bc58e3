#include <gtest/gtest.h>

#include "support/CaptureScope.h"

int main(int argc, char** argv) {
  kv::test::CaptureOwnNamespaceOnly();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
