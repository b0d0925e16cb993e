#include "platform/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2
#include <cstdlib>
#include <utility>

#include "platform/env.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/output_file.h"

namespace duduved {

int CreateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  return WindowsErrorFromErrno(errno, FileOp::kFolder);
}

bool CreateFolderWithParents(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || folder == "/" || FolderExists(folder)) return true;
  const size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0 &&
      !CreateFolderWithParents(folder.substr(0, slash))) {
    return false;
  }
  // Another process may have made it meanwhile; what counts is that it is there.
  return CreateFolder(folder) == 0 || FolderExists(folder);
}

bool IsReadOnlyFile(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // The permission bits decide even for a user who may write anything (root).
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::access(name.c_str(), W_OK) != 0;
}

int ReadWholeFile(const std::string& name, std::string* bytes) {
  File file(0);  // read straight into the string, not through a buffer
  if (const int error = file.Open(name, File::Mode::kRead)) return error;
  int error = 0;
  const int64_t size = file.Size(&error);
  if (error != 0) return error;
  // One allocation of the size the file has: appending piece by piece could leave the string
  // holding up to twice that.
  std::string read(static_cast<size_t>(size), '\0');
  size_t got = 0;
  if (const int read_error = file.ReadInto(read.data(), read.size(), &got)) return read_error;
  read.resize(got);
  // A file that grew meanwhile, or one that tells no size (as those of /proc), is read on.
  if (got == read.size()) {
    char piece[1 << 16];
    do {
      if (const int read_error = file.ReadInto(piece, sizeof piece, &got)) return read_error;
      read.append(piece, got);
    } while (got > 0);
  }
  if (const int close_error = file.Close()) return close_error;
  *bytes = std::move(read);
  return 0;
}

int DeleteFile(const std::string& name) {
  if (::unlink(name.c_str()) == 0) return 0;
  return WindowsErrorFromErrno(errno);
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return WindowsErrorFromErrno(errno);
  // The file system does not know the flag. A hard link cannot replace anything either.
  if (::link(from.c_str(), to.c_str()) != 0) return WindowsErrorFromErrno(errno);
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    return WindowsErrorFromErrno(error);
  }
  return 0;
}

std::string FolderPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int RealPath(const std::string& name, std::string* path) {
  char* real = ::realpath(name.c_str(), nullptr);
  if (real == nullptr) return WindowsErrorFromErrno(errno);
  *path = real;
  std::free(real);
  return 0;
}

std::string LinkTarget(const std::string& name) {
  struct stat link;
  if (::lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return name;
  std::string target;
  return RealPath(name, &target) == 0 ? target : name;
}

int FileLock::Acquire(const std::string& name) {
  Release();
  int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // It holds nothing, so others may open it to take the lock too.
    fd = CurrentEnv().CreateFile(name, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  }
  if (fd < 0 && errno == EACCES) fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return WindowsErrorFromErrno(errno);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd);
    return WindowsErrorFromErrno(error);
  }
  fd_ = fd;
  return 0;
}

void FileLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the file gives the lock up; nothing was written to it
  fd_ = -1;
}

std::string TemporaryNameFor(const std::string& name) {
  return name + "." + std::to_string(::getpid()) + ".tmp";
}

std::vector<std::string> StaleTemporaryCopies(const std::string& name) {
  const std::string folder = FolderPart(name);
  const std::string prefix = name.substr(folder.size()) + ".";
  const std::string suffix = ".tmp";
  std::vector<std::string> stale;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string entry_name = entry->d_name;
    if (entry_name.size() <= prefix.size() + suffix.size() ||
        entry_name.compare(0, prefix.size(), prefix) != 0 ||
        entry_name.compare(entry_name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::string digits =
        entry_name.substr(prefix.size(), entry_name.size() - prefix.size() - suffix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::stol(digits);
    if (pid == ::getpid() ||
        (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
      stale.push_back(folder + entry_name);
    }
  }
  ::closedir(dir);
  return stale;
}

namespace {

// A copy of the shared file `name` as the next writer can tell it (TemporaryNameFor), readable by
// its owner only while it is made.
ReplacementOptions SharedCopyOptions(const std::string& name) {
  ReplacementOptions options;
  options.temporary_name = TemporaryNameFor(name);
  options.creation_mode = 0600;
  return options;
}

}  // namespace

int ReplaceFileWhole(const std::string& name, const std::string& bytes, unsigned mode) {
  return ReplaceFileWhole(
      name, [&](const ByteSink& write) { return write(bytes); }, mode);
}

int ReplaceFileWhole(const std::string& name, const std::function<int(const ByteSink&)>& content,
                     unsigned mode) {
  if (IsReadOnlyFile(name)) return WindowsErrorFromErrno(EACCES);
  ReplacementOptions options = SharedCopyOptions(name);
  options.mode = static_cast<int>(mode & 07777);
  options.sync = true;
  Replacement replacement;
  int fd;
  if (const int error = BeginReplacement(name, &replacement, &fd, options)) return error;
  const int error =
      content([fd](std::string_view bytes) { return WriteAll(fd, bytes.data(), bytes.size()); });
  if (error != 0) {
    DiscardReplacement(&replacement, fd);
    return error;
  }
  return CommitReplacement(&replacement, fd);
}

bool CanCreateFileBeside(const std::string& name) {
  Replacement replacement;
  int fd;
  const int error = BeginReplacement(name, &replacement, &fd, SharedCopyOptions(name));
  if (error == 0) DiscardReplacement(&replacement, fd);
  // A name already taken still shows that the folder takes files; one left behind is a stale
  // copy that the next save removes.
  return error == 0 || error == WindowsErrorFromErrno(EEXIST);
}

bool FilePermissions(const std::string& name, unsigned* mode) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return false;
  *mode = st.st_mode & 07777;
  return true;
}

}  // namespace duduved
