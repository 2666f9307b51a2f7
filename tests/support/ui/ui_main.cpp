// The GUI tests run on Qt's offscreen platform, so they need no display.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>

#if defined(__SANITIZE_THREAD__)
// Qt is not built with ThreadSanitizer: the locking inside its own thread pool (parallel
// image drawing) is invisible to it and shows up as races between Qt's threads. Accesses
// from our instrumented code are still checked.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
#endif

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
