#include "cli/failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/errors.h"
#include "platform/inout_error.h"

namespace duduved {
namespace {

bool g_holding = false;
std::vector<std::string> g_held;

std::mutex g_fault_mutex;
std::optional<WriteFault> g_write_fault;

// The errno behind a file error number: the table of platform/errors.h read backwards, with the
// most likely errno where several share a number. 0 when the number is not from that table.
int ErrnoForCode(int code) {
  switch (code) {
    case 2:
      return ENOENT;
    case 3:
      return ENOTDIR;
    case 4:
      return EMFILE;
    case 5:
      return EACCES;
    case 32:
      return EBUSY;
    case 80:
    case 183:
      return EEXIST;
    case kErrorDiskFull:
    case 112:
      return ENOSPC;
    case 206:
      return ENAMETOOLONG;
    default:
      return 0;
  }
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with every link of the part that exists resolved.
std::string Resolved(const std::string& name) {
  std::error_code ignored;
  const std::filesystem::path path = std::filesystem::weakly_canonical(name, ignored);
  return path.empty() ? name : path.string();
}

// 0 when `name` can be opened and read as the engines do, else the errno.
int ReadProbe(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  char byte;
  if (err == 0 && S_ISREG(st.st_mode) && ::pread(fd, &byte, 1, 0) < 0) err = errno;
  ::close(fd);
  return err;
}

// 0 when a file can take the place of `name`, else the errno: a folder in the way, a folder
// that is missing or no folder, or one where this process may not make a file.
int WriteProbe(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return 0;  // a device or pipe is written straight
    if (::access(name.c_str(), W_OK) != 0) return errno;
  } else if (errno != ENOENT) {
    return errno;
  }
  const std::string folder = FolderOf(Resolved(name));
  if (::stat(folder.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// The output a failed write went to: the output itself, or the file that was to take its place
// (unnamed, "#N (deleted)", or hidden, ".NAME.PID-N.tmp") in its folder. Where two outputs
// share the folder of an unnamed file, the folder is named.
std::string OutputOfFault(const WriteFault& fault, const std::vector<std::string>& outputs) {
  const std::string folder = FolderOf(fault.path);
  const std::string base = BaseName(fault.path);
  std::vector<std::string> in_folder;
  for (const std::string& output : outputs) {
    const std::string resolved = Resolved(output);
    if (resolved == fault.path) return output;
    if (FolderOf(resolved) != folder) continue;
    std::string hidden_prefix = ".";  // appended: GCC 12 misreads "." + string as overlapping
    hidden_prefix += BaseName(resolved);
    hidden_prefix += '.';
    if (base.rfind(hidden_prefix, 0) == 0) return output;
    if (base.rfind('#', 0) == 0) in_folder.push_back(output);
  }
  if (in_folder.size() == 1) return in_folder.front();
  if (!in_folder.empty()) return folder + "/";
  return fault.path;
}

}  // namespace

std::string ReasonForErrno(int err) { return std::strerror(err); }

std::string FileFailureReason(const std::string& name, const std::string& fallback) {
  struct stat st {};
  int err = ::stat(name.c_str(), &st) == 0 ? ReadProbe(name) : 0;
  if (err == 0) err = WriteProbe(name);
  return err != 0 ? ReasonForErrno(err) : fallback;
}

std::string ReasonForCode(int code) {
  if (const int err = ErrnoForCode(code)) return ReasonForErrno(err);
  // The run-time's own codes (100 to 106) and numbers of the program's own; any other number
  // is an errno shown as itself.
  const bool run_time = code >= kErrorReadBeyondEnd && code <= kErrorInvalidNumericInput;
  if (!run_time && code > 0 && code < 200) return ReasonForErrno(code);
  return InOutErrorText(code);
}

void ReportFailure(const std::string& operation, const std::string& subject,
                   const std::string& reason) {
  std::fprintf(stderr, "duduved-cli: %s: %s: %s\n", operation.c_str(), subject.c_str(),
               reason.c_str());
  ReleaseBoxes();
}

void ReportWarning(const std::string& operation, const std::string& subject,
                   const std::string& reason) {
  std::fprintf(stderr, "duduved-cli: %s: %s: warning: %s\n", operation.c_str(), subject.c_str(),
               reason.c_str());
}

void HoldBoxes() { g_holding = true; }

void ShowOrHoldBox(const std::string& line) {
  if (g_holding) {
    g_held.push_back(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

void ReleaseBoxes() {
  g_holding = false;
  std::vector<std::string> held;
  held.swap(g_held);
  for (const std::string& line : held) std::fprintf(stderr, "%s\n", line.c_str());
}

void RecordWriteFault(int fd, int err) {
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
  std::string name =
      n > 0 ? std::string(path, static_cast<size_t>(n)) : "file " + std::to_string(fd);
  std::lock_guard<std::mutex> lock(g_fault_mutex);
  g_write_fault = WriteFault{std::move(name), err};
}

int64_t WriteFaultNotingEnv::Write(int fd, const char* data, size_t size, int64_t offset) {
  const int64_t written = EnvWrapper::Write(fd, data, size, offset);
  if (written < 0 && errno != EINTR) {
    const int err = errno;
    RecordWriteFault(fd, err);
    errno = err;
  }
  return written;
}

std::optional<WriteFault> LastWriteFault() {
  std::lock_guard<std::mutex> lock(g_fault_mutex);
  return g_write_fault;
}

void ClearWriteFault() {
  std::lock_guard<std::mutex> lock(g_fault_mutex);
  g_write_fault.reset();
}

FileFault DiagnoseFileFailure(int code, const RunFiles& files) {
  if (const auto fault = LastWriteFault()) {
    return {OutputOfFault(*fault, files.outputs), ReasonForErrno(fault->err)};
  }
  if (files.input != "-") {
    if (const int err = ReadProbe(files.input)) return {files.input, ReasonForErrno(err)};
  }
  for (const std::string& output : files.outputs) {
    if (const int err = WriteProbe(output)) return {output, ReasonForErrno(err)};
  }
  return {files.input == "-" ? "standard input" : files.input,
          code != 0 ? ReasonForCode(code) : "cannot be opened"};
}

}  // namespace duduved
