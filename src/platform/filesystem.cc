#include "platform/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/errors.h"
#include "platform/file.h"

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
  File file;
  if (const int error = file.Open(name, File::Mode::kRead)) return error;
  bytes->clear();
  for (;;) {
    if (const int error = file.Refill()) return error;
    if (file.Available() == 0) break;
    bytes->append(file.ReadPtr(), file.Available());
    file.Consume(file.Available());
  }
  return file.Close();
}

namespace {

int RewriteInPlace(const std::string& name, const std::string& bytes) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return WindowsErrorFromErrno(errno);
  int error = WriteAll(fd, bytes.data(), bytes.size());
  if (error == 0 && ::fsync(fd) != 0) error = WindowsErrorFromErrno(errno);
  if (::close(fd) != 0 && error == 0) error = WindowsErrorFromErrno(errno);
  return error;
}

}  // namespace

int ReplaceFileContents(const std::string& link_or_name, const std::string& bytes) {
  // A symbolic link stays in place; the file it points to is replaced.
  std::string name = link_or_name;
  struct stat link;
  if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* target = ::realpath(name.c_str(), nullptr)) {
      name = target;
      std::free(target);
    }
  }
  struct stat old;
  const bool exists = ::stat(name.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return WindowsErrorFromErrno(EISDIR);
  if (exists && IsReadOnlyFile(name)) return WindowsErrorFromErrno(EACCES);
  const std::string temporary = name + "." + std::to_string(::getpid()) + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 && exists && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // A writable file in a folder we may not write to: no file can go beside it, so it is
    // rewritten where it stands.
    return RewriteInPlace(name, bytes);
  }
  if (fd < 0) return WindowsErrorFromErrno(errno);
  int error = WriteAll(fd, bytes.data(), bytes.size());
  if (error == 0 && exists && ::fchmod(fd, old.st_mode & 07777) != 0) {
    error = WindowsErrorFromErrno(errno);
  }
  if (error == 0 && ::fsync(fd) != 0) error = WindowsErrorFromErrno(errno);
  if (::close(fd) != 0 && error == 0) error = WindowsErrorFromErrno(errno);
  if (error == 0 && ::rename(temporary.c_str(), name.c_str()) != 0) {
    error = WindowsErrorFromErrno(errno);
  }
  if (error != 0) ::unlink(temporary.c_str());
  return error;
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

namespace {

int g_creation_error = 0;
int g_unnamed_error = 0;

// The folder part of `name` with its "/"; empty for a bare name.
std::string FolderPrefix(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string FolderOf(const std::string& name) {
  const std::string prefix = FolderPrefix(name);
  return prefix.empty() ? "." : prefix;
}

// A new unnamed file in `folder`, 0600; -1 with errno set.
int OpenUnnamed(const std::string& folder) {
  if (g_creation_error != 0 || g_unnamed_error != 0) {
    errno = g_creation_error != 0 ? g_creation_error : g_unnamed_error;
    return -1;
  }
  return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

// The errors of a file system (or kernel) that has no unnamed files.
bool UnnamedUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// A new file of the name `name`, 0600, never an existing one; -1 with errno set.
int OpenNew(const std::string& name) {
  if (g_creation_error != 0) {
    errno = g_creation_error;
    return -1;
  }
  return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

// Gives the unnamed file `fd` the name `name`. Returns 0 or an errno.
int NameUnnamed(int fd, const std::string& name) {
  // Through /proc any user may link it; the empty path needs a privilege.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno;
}

}  // namespace

std::string LinkTarget(const std::string& name) {
  struct stat link;
  if (::lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return name;
  char* target = ::realpath(name.c_str(), nullptr);
  if (target == nullptr) return name;
  std::string result = target;
  std::free(target);
  return result;
}

int FileLock::Acquire(const std::string& name) {
  Release();
  int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    if (g_creation_error != 0) return WindowsErrorFromErrno(g_creation_error);
    // It holds nothing, so others may open it to take the lock too.
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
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
  const std::string folder = FolderPrefix(name);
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

int ReplaceFileWhole(const std::string& name, const std::string& bytes, unsigned mode) {
  struct stat old;
  if (::stat(name.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) return WindowsErrorFromErrno(EISDIR);
    if (IsReadOnlyFile(name)) return WindowsErrorFromErrno(EACCES);
  }
  const std::string temporary = TemporaryNameFor(name);
  bool named = false;  // `temporary` is ours and must go on failure
  int fd = OpenUnnamed(FolderOf(name));
  if (fd < 0 && UnnamedUnsupported(errno)) {
    fd = OpenNew(temporary);
    named = fd >= 0;
  }
  if (fd < 0) return WindowsErrorFromErrno(errno);
  int error = WriteAll(fd, bytes.data(), bytes.size());
  if (error == 0 && ::fchmod(fd, mode & 07777) != 0) error = WindowsErrorFromErrno(errno);
  if (error == 0 && ::fsync(fd) != 0) error = WindowsErrorFromErrno(errno);
  if (error == 0 && !named) {
    if (const int link_error = NameUnnamed(fd, temporary)) {
      error = WindowsErrorFromErrno(link_error);
    } else {
      named = true;
    }
  }
  if (::close(fd) != 0 && error == 0) error = WindowsErrorFromErrno(errno);
  if (error == 0 && ::rename(temporary.c_str(), name.c_str()) != 0) {
    error = WindowsErrorFromErrno(errno);
  }
  if (error != 0 && named) ::unlink(temporary.c_str());
  return error;
}

bool CanCreateFileBeside(const std::string& name) {
  int fd = OpenUnnamed(FolderOf(name));
  if (fd < 0 && UnnamedUnsupported(errno)) {
    const std::string probe = TemporaryNameFor(name);
    fd = OpenNew(probe);
    // A name already taken still shows that the folder takes files.
    if (fd < 0) return errno == EEXIST;
    // One left behind is a stale copy that the next save removes.
    ::unlink(probe.c_str());
  }
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool FilePermissions(const std::string& name, unsigned* mode) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return false;
  *mode = st.st_mode & 07777;
  return true;
}

void SetFileCreationFaults(int error, int unnamed_error) {
  g_creation_error = error;
  g_unnamed_error = unnamed_error;
}

}  // namespace duduved
