// Widget tests run against a real QApplication; without a display they use the
// offscreen platform so they need no X server. A test that leaves the toolkit
// without a thread it needs (several lower the user's limit of threads)
// ends at once with the toolkit's reason, as the program does, instead of
// waiting for that thread until the test's time runs out.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "app/FatalFailures.h"
#include "support/CaptureScope.h"

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  kv::test::CaptureOwnNamespaceOnly();
  kv::app::EndWhenToolkitThreadsFail();
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
