// Small helpers shared by the tests: a temporary folder, whole-file reads and writes, and a
// recorder for the message boxes and error boxes the code under test shows.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/message_sink.h"

namespace duduved::testing {

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "duduved-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // Read-only folders made by a test must not keep their contents alive.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // The path of `name` inside the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Records every box instead of showing it; restores the previous sink when it goes.
class BoxRecorder {
 public:
  struct Box {
    std::string title;
    std::string text;
  };

  BoxRecorder() {
    previous_ = SetMessageSink({[this](const std::string& title, const std::string& text) {
                                  message_boxes.push_back({title, text});
                                },
                                [this](const std::string& title, const std::string& text) {
                                  error_boxes.push_back({title, text});
                                }});
  }
  ~BoxRecorder() { SetMessageSink(std::move(previous_)); }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;

  // The texts of the message boxes, in order.
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const Box& box : message_boxes) texts.push_back(box.text);
    return texts;
  }

  std::vector<Box> message_boxes;
  std::vector<Box> error_boxes;

 private:
  MessageSink previous_;
};

}  // namespace duduved::testing
