// How duduved-cli says what failed and why: one line "duduved-cli: OPERATION: FILE OR HOST:
// REASON" with the reason in plain words, before the program's own box texts and log lines.
// The engines report a file error by its number alone; the file it concerns and the system's
// reason are found here, from the write that failed or by looking at the files again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"

namespace duduved {

// The system's words for an errno ("No such file or directory", "Is a directory" ...).
std::string ReasonForErrno(int err);

// Why a file that is read and written whole (the settings file) fails, in the system's words:
// an existing one that cannot be read, or one that cannot be written; else `fallback`.
std::string FileFailureReason(const std::string& name, const std::string& fallback);

// The plain words for a file error number of the engines (platform/errors.h): the words of the
// errno it stands for, or the error table's text for the run-time's own codes.
std::string ReasonForCode(int code);

// Prints "duduved-cli: `operation`: `subject`: `reason`" on standard error, then the box texts
// held since HoldBoxes.
void ReportFailure(const std::string& operation, const std::string& subject,
                   const std::string& reason);
// The same with "warning: " before the reason; nothing held is released.
void ReportWarning(const std::string& operation, const std::string& subject,
                   const std::string& reason);

// While a command runs its box texts wait, so that its own line comes first. Shows the line at
// once when nothing is held.
void HoldBoxes();
void ShowOrHoldBox(const std::string& line);
// Prints the lines held and stops holding.
void ReleaseBoxes();

// The last write to a file that failed: the path the file descriptor had then and the errno.
struct WriteFault {
  std::string path;
  int err = 0;
};
// Called on a failed write other than an interrupted one; any thread.
void RecordWriteFault(int fd, int err);
std::optional<WriteFault> LastWriteFault();
void ClearWriteFault();

// An environment that passes every call on to `target` and records each failed write.
class WriteFaultNotingEnv : public EnvWrapper {
 public:
  explicit WriteFaultNotingEnv(Env* target) : EnvWrapper(target) {}
  int64_t Write(int fd, const char* data, size_t size, int64_t offset) override;
};

// The files of a word-list run and what the run does to them.
struct RunFiles {
  std::string input;  // read; "-" for standard input, which is not looked at again
  std::vector<std::string> outputs;
};

struct FileFault {
  std::string file;
  std::string reason;
};

// Which file a failure with the error number `code` concerns and why: a recorded write fault of
// one of the outputs, else the first file that cannot be opened as the run opens it (the input
// for reading, each output's folder for a new file), else the input with ReasonForCode(code).
FileFault DiagnoseFileFailure(int code, const RunFiles& files);

}  // namespace duduved
