// Helpers of the frame tests: a temporary folder that stands in for the home, the data folders
// and the current directory, whole-file reads and writes, and the fixed time of the log lines.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/test_env.h"

namespace duduved::frametest {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The lines of a text with CR LF line ends (the last CR LF ends the last line).
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The fixed time of the tests' log lines: "12.12.2026 15:04:05".
inline std::tm TestTime() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 12;
  t.tm_hour = 15;
  t.tm_min = 4;
  t.tm_sec = 5;
  return t;
}
inline constexpr char kTestStamp[] = "12.12.2026 15:04:05 ";

// Points HOME, APPDATA, XDG_* and the current directory into a fresh temporary folder and puts
// them back when it goes. APPDATA is "<temp>/appdata"; `Home()` is the temporary folder.
class FakeHome {
 public:
  FakeHome() {
    for (const char* name : kVariables) {
      const char* value = ::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    ::setenv("HOME", dir_.Path().c_str(), 1);
    ::setenv("APPDATA", (dir_ / "appdata").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ / "xdg-data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "xdg-config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir_ / "xdg-cache").c_str(), 1);
    ::unsetenv("USERNAME");
    ::unsetenv("DUDUVED_REGISTRY_FILE");
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
  }
  ~FakeHome() {
    std::error_code ignored;
    std::filesystem::current_path(old_cwd_, ignored);
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  FakeHome(const FakeHome&) = delete;
  FakeHome& operator=(const FakeHome&) = delete;

  const std::string& Home() const { return dir_.Path(); }
  std::string operator/(const std::string& name) const { return dir_ / name; }
  // The application data root: "<APPDATA>/Skelvaro/".
  std::string Root() const { return dir_ / "appdata/Skelvaro/"; }

 private:
  static constexpr const char* kVariables[] = {
      "HOME",           "APPDATA",  "XDG_DATA_HOME", "XDG_CONFIG_HOME",
      "XDG_CACHE_HOME", "USERNAME", "USER",          "DUDUVED_REGISTRY_FILE"};
  TempDir dir_;
  std::filesystem::path old_cwd_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace duduved::frametest
