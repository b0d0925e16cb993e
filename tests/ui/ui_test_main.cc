// The window tests run in one QApplication on the offscreen platform, so they need no display.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>

int main(int argc, char** argv) {
  // ctest's test discovery runs this binary without the tests' environment.
  const char* platform = ::getenv("QT_QPA_PLATFORM");
  if (platform == nullptr || *platform == '\0') ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt's runtime folder goes under the temporary folder, never under the user's own.
  if (::getenv("XDG_RUNTIME_DIR") == nullptr) {
    static char runtime_dir[] = "/tmp/duduved-ui-runtime-XXXXXX";
    if (::mkdtemp(runtime_dir) != nullptr) ::setenv("XDG_RUNTIME_DIR", runtime_dir, 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
