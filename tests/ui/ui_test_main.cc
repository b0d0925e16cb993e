// The window tests run in one QApplication on the offscreen platform, so they need no display.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  // ctest's test discovery runs this binary without the tests' environment.
  const char* platform = ::getenv("QT_QPA_PLATFORM");
  if (platform == nullptr || *platform == '\0') ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt's runtime folder goes under the temporary folder, never under the user's own.
  std::string runtime_dir;
  if (::getenv("XDG_RUNTIME_DIR") == nullptr) {
    runtime_dir = (std::filesystem::temp_directory_path() / "duduved-ui-XXXXXX").string();
    if (::mkdtemp(runtime_dir.data()) != nullptr) {
      ::setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
    } else {
      runtime_dir.clear();
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
  int status = 0;
  {
    QApplication app(argc, argv);
    status = RUN_ALL_TESTS();
  }
  if (!runtime_dir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(runtime_dir, ignored);
  }
  return status;
}
