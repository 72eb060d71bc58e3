// Widget tests run against a real QApplication; without a display they use the
// offscreen platform so they need no X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "support/CaptureScope.h"

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  kv::test::CaptureOwnNamespaceOnly();
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
