#include "platform/filesystem.h"

#include <fcntl.h>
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

}  // namespace duduved
