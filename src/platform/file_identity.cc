/*
 * Works out which file a name stands for. ResolveOutputPath follows symbolic links in the last
 * part by hand, up to kMaxLinks of them, then resolves only the folder with realpath, so a link to
 * a file not there yet still resolves. IdentifyFile adds existence, device and inode from stat.
 * IsSameFile compares device and inode for existing files and resolved paths otherwise.
 */
#include "platform/file_identity.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/errors.h"
#include "platform/filesystem.h"

namespace duduved {
namespace {

constexpr int kMaxLinks = 40;  // as the system allows when it follows links itself

}  // namespace

int ResolveOutputPath(const std::string& name, std::string* path) {
  if (name.empty()) return WindowsErrorFromErrno(ENOENT);
  std::string current = name;
  for (int links = 0;; ++links) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (links == kMaxLinks) return WindowsErrorFromErrno(ELOOP);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
    if (length < 0) return WindowsErrorFromErrno(errno);
    // readlink does not end the text with a zero and cuts a long target short; a result that fills
    // the whole buffer may be cut, so it is refused.
    if (static_cast<size_t>(length) == sizeof target) return WindowsErrorFromErrno(ENAMETOOLONG);
    const std::string link(target, static_cast<size_t>(length));
    // A relative target is taken from the link's own folder: "d/l" pointing to "x" gives "d/x".
    current = link.front() == '/' ? link : FolderPart(current) + link;
  }
  const std::string folder = FolderPart(current);
  const std::string base = current.substr(folder.size());
  // A name that ends in a folder ("a/", "a/..") is that folder.
  if (base.empty() || base == "." || base == "..") return RealPath(current, path);
  std::string real_folder;
  if (const int error = RealPath(folder.empty() ? "." : folder, &real_folder)) return error;
  *path = (real_folder == "/" ? std::string() : real_folder) + "/" + base;
  return 0;
}

FileIdentity IdentifyFile(const std::string& name) {
  FileIdentity identity;
  if (name.empty()) return identity;  // names no file
  struct stat st;
  if (::stat(name.c_str(), &st) == 0) {
    identity.exists = true;
    identity.device = S_ISCHR(st.st_mode);
    identity.device_number = st.st_dev;
    identity.inode = st.st_ino;
  }
  if (ResolveOutputPath(name, &identity.path) != 0) {
    std::error_code error;
    identity.path = std::filesystem::absolute(name, error).lexically_normal().string();
    if (error) identity.path = name;  // no current folder to start from
  }
  return identity;
}

bool IsSameFile(const FileIdentity& a, const FileIdentity& b) {
  // Existence must match: a file that is there and one that is not are never one file.
  if (a.path.empty() || b.path.empty() || a.device || b.device || a.exists != b.exists) {
    return false;
  }
  if (a.exists) return a.device_number == b.device_number && a.inode == b.inode;
  return a.path == b.path;
}

}  // namespace duduved
