/*
 * Implements TestEnv's overrides and the process-wide reset that brackets every test. The
 * constructor wraps whatever environment is current, resets the process state and installs itself,
 * keeping the one it displaced; the destructor puts that one back and resets again, so state never
 * leaks between tests. Each override takes the test's replacement when one is set and otherwise
 * forwards to EnvWrapper. Message and error boxes are recorded rather than shown. Write and
 * CreateFile fail with the errno a test arranged, before the real call is made.
 */
#include "support/test_env.h"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "frame/startup.h"
#include "frame/xmldata.h"
#include "platform/message_sink.h"
#include "transfer/ftp_settings.h"
#include "transfer/transfer.h"
#include "wordlist/convert.h"

namespace duduved::testing {

void ResetProcessState() {
  ResetFrameState();
  InstallTraceHook(nullptr);
  ResetWordListState();
  ResetFtpSettings();
  ResetTransferState();
  SetApplicationTitle("Duduved");
}

// EnvWrapper captures the environment current at this moment, so every call the test does not
// replace reaches it; the reset runs before this object is installed.
TestEnv::TestEnv() : EnvWrapper(&CurrentEnv()) {
  ResetProcessState();
  previous_ = InstallEnv(this);
}

// The reverse of the constructor: the displaced environment goes back first, then the state is
// reset for the next test.
TestEnv::~TestEnv() {
  InstallEnv(previous_);
  ResetProcessState();
}

std::vector<std::string> TestEnv::MessageTexts() const {
  std::vector<std::string> texts;
  for (const Box& box : message_boxes) texts.push_back(box.text);
  return texts;
}

std::vector<std::string> TestEnv::ErrorLines() const {
  std::vector<std::string> lines;
  for (const Box& box : error_boxes) lines.push_back(box.title + ": " + box.text);
  return lines;
}

std::tm TestEnv::LocalTimeNow() { return clock ? clock() : EnvWrapper::LocalTimeNow(); }

std::shared_ptr<const RegistryView> TestEnv::Registry() {
  return registry ? registry : EnvWrapper::Registry();
}

void TestEnv::MessageBox(const std::string& title, const std::string& text) {
  message_boxes.push_back({title, text});
}

void TestEnv::ErrorBox(const std::string& title, const std::string& text) {
  error_boxes.push_back({title, text});
}

void TestEnv::ServerSettingsDialog(const std::string& caption, const std::string& settings_name) {
  if (server_settings_dialog) {
    server_settings_dialog(caption, settings_name);
  } else {
    EnvWrapper::ServerSettingsDialog(caption, settings_name);
  }
}

std::string TestEnv::ExecutablePath() {
  return executable_path.empty() ? EnvWrapper::ExecutablePath() : executable_path;
}

// The errno is stored before the count, so a write on another thread that sees the new count also
// sees its errno.
void TestEnv::FailWrite(int64_t nth, int error) {
  write_error_.store(error);
  writes_before_failure_.store(nth);
}

int64_t TestEnv::Write(int fd, const char* data, size_t size, int64_t offset) {
  // Only the call whose decrement takes the counter from 1 to 0 fails. With FailWrite(3, EIO), the
  // counter goes 3, 2, 1, 0, and only the third write gets EIO; later writes see 0 and pass
  // through.
  if (writes_before_failure_.load() > 0 && writes_before_failure_.fetch_sub(1) == 1) {
    errno = write_error_.load();
    return -1;
  }
  return EnvWrapper::Write(fd, data, size, offset);
}

namespace {

// One spelling of a folder's path, whichever way it was written.
std::string FolderKey(const std::string& folder) {
  // Canonicalising and stripping trailing slashes makes "d", "./d" and "d/" compare equal; an
  // empty folder means the current one.
  std::error_code ignored;
  std::string key =
      std::filesystem::weakly_canonical(folder.empty() ? "." : folder, ignored).string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

int TestEnv::CreateFile(const std::string& path, int flags, unsigned mode) {
  // O_TMPFILE spans several bits on Linux, including O_DIRECTORY, so every one of them must be
  // set.
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  // An unnamed file is made in the folder `path`; a named one in the folder that holds it.
  const std::string folder = unnamed ? path : std::filesystem::path(path).parent_path().string();
  // A refused folder overrides unnamed_creation_error with EACCES; a named file outside it gets no
  // error.
  int error = unnamed ? unnamed_creation_error : 0;
  if (!refuse_new_files_in.empty() && FolderKey(folder) == FolderKey(refuse_new_files_in)) {
    error = EACCES;
  }
  // Like the system call, a refused creation sets errno and returns -1 without touching the file
  // system.
  if (error != 0) {
    errno = error;
    return -1;
  }
  return EnvWrapper::CreateFile(path, flags, mode);
}

}  // namespace duduved::testing
