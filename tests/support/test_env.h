// Small helpers shared by the tests: a temporary folder, whole-file reads and writes, and the
// one way a test installs its environment (platform/env.h) and resets the process-wide state.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"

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

// Puts every process-wide value of the libraries back to its state at program start: the frame
// (start-up values, settings store, log, identity, word-list code page), the trace hook, the
// word-list counters, the FTP settings and the last transfer error, the application title.
void ResetProcessState();

// Installs `env` for the life of this object and then puts back the environment before it.
// Nothing is reset: for an environment inside a test that runs with a TestEnv already.
class ScopedEnv {
 public:
  explicit ScopedEnv(Env* env) : previous_(InstallEnv(env)) {}
  ~ScopedEnv() { InstallEnv(previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  Env* previous_;
};

// A box that the code under test showed.
struct Box {
  std::string title;
  std::string text;
};

// The environment of a test: installed over the one in use for its life, with the process state
// reset (ResetProcessState) when it begins and when it ends. It records the boxes instead of
// showing them and fails the file writes and file creations a test asks it to; every other call
// goes to the environment beneath unless the test sets its replacement below or overrides the
// call in a class of its own.
class TestEnv : public EnvWrapper {
 public:
  TestEnv();
  ~TestEnv() override;
  TestEnv(const TestEnv&) = delete;
  TestEnv& operator=(const TestEnv&) = delete;

  // Replacements; an empty one leaves the call to the environment beneath.
  std::function<std::tm()> clock;
  std::shared_ptr<const RegistryView> registry;
  std::function<void(const std::string& caption, const std::string& settings_name)>
      server_settings_dialog;
  std::string executable_path;

  // File faults. The `nth` write from now (1: the next one; a buffer that a file hands on is one
  // write) fails with the errno `error`, once; 0 turns it off. Writes on any thread count.
  void FailWrite(int64_t nth, int error);
  // New files (CreateFile) right in this folder, named or unnamed, fail with EACCES, as where the
  // process may not write the folder. Empty: none.
  std::string refuse_new_files_in;
  // Other unnamed new files (O_TMPFILE) fail with this errno: EOPNOTSUPP stands for a file system
  // without them, so that named temporaries are used. 0: none.
  int unnamed_creation_error = 0;

  // The boxes shown, in order.
  std::vector<Box> message_boxes;
  std::vector<Box> error_boxes;
  // The texts of the message boxes.
  std::vector<std::string> MessageTexts() const;
  // The error boxes as "title: text".
  std::vector<std::string> ErrorLines() const;

  std::tm LocalTimeNow() override;
  std::shared_ptr<const RegistryView> Registry() override;
  void MessageBox(const std::string& title, const std::string& text) override;
  void ErrorBox(const std::string& title, const std::string& text) override;
  void ServerSettingsDialog(const std::string& caption, const std::string& settings_name) override;
  std::string ExecutablePath() override;
  int64_t Write(int fd, const char* data, size_t size, int64_t offset) override;
  int CreateFile(const std::string& path, int flags, unsigned mode) override;

 private:
  Env* previous_;
  std::atomic<int64_t> writes_before_failure_{0};
  std::atomic<int> write_error_{0};
};

}  // namespace duduved::testing
