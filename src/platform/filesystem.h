// Folders, the read-only attribute, whole-file reads and replacements, file deletion, renames
// that never replace and advisory locks: the file-system calls beyond the buffered File of file.h.
// Failures are Windows error numbers (errors.h); nothing here throws or shows anything.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace duduved {

// Creates the one folder `path` names; its parent must exist. Returns 0 or the error number
// (183 for a folder or file that is already there).
int CreateFolder(const std::string& path);

// Creates a folder with all its missing parents, top level first; a trailing "/" is ignored.
// True when the folder exists afterwards.
bool CreateFolderWithParents(const std::string& path);

// The read-only attribute of an existing file: no write permission bit is set, or this process
// may not write it. False for a file that does not exist; callers decide what that means.
bool IsReadOnlyFile(const std::string& name);

// Reads a whole file, into one allocation of the file's size. Returns 0 (*bytes set) or the error
// number (*bytes unchanged).
int ReadWholeFile(const std::string& name, std::string* bytes);

// Deletes the file `name` (a folder is refused with 5). Returns 0 or the error number.
int DeleteFile(const std::string& name);

// Gives the file `from` the name `to`, which must not exist yet: an existing `to` (a file or a
// folder) is never replaced and is refused with 80. Returns 0 or the error number.
int RenameNoReplace(const std::string& from, const std::string& to);

// The folder part of `path` with its "/"; empty for a bare name.
std::string FolderPart(const std::string& path);

// The absolute path of an existing file or folder, every link and "." or ".." resolved. Returns 0
// (*path set) or the error number.
int RealPath(const std::string& name, std::string* path);

// Replacing a file that several processes share (the settings file). The caller holds a
// FileLock while it reads the file, changes it and replaces it; the replacement is made whole in
// an unnamed file and only then named and renamed over the old file, so the file is never torn
// and a killed writer leaves at most one temporary file, which the next writer removes.

// The path a symbolic link finally leads to; `name` itself when it is no link or leads nowhere.
std::string LinkTarget(const std::string& name);

// An exclusive advisory lock on the file `name` (created, empty, when missing), held until
// Release or destruction. Locks of other processes (or other FileLocks) on the same file wait.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits for the lock. Returns 0 or the error number.
  int Acquire(const std::string& name);
  void Release();

 private:
  int fd_ = -1;
};

// The name of this process's temporary copy of `name`: `name` + "." + process number + ".tmp".
std::string TemporaryNameFor(const std::string& name);

// The temporary copies of `name` (as TemporaryNameFor names them) whose process has ended, and
// this process's own: called under the lock, when this process has no copy under way.
std::vector<std::string> StaleTemporaryCopies(const std::string& name);

// Writes `bytes` as the new content of `name` the way outputs are replaced (output_file.h), never
// in place: into an unnamed file in the same folder where the file system allows it, else into
// TemporaryNameFor(name), created with the permission bits 0600; then synced, given the bits
// `mode`, named TemporaryNameFor(name) and renamed over `name`. An existing read-only file is
// refused (5). Returns 0 or the error number; on failure `name` is untouched and no temporary
// copy remains.
int ReplaceFileWhole(const std::string& name, const std::string& bytes, unsigned mode);

// Takes the bytes of a new content, piece by piece; returns 0 or the error number.
using ByteSink = std::function<int(std::string_view bytes)>;

// ReplaceFileWhole with the content that `content` hands, in order, to the sink it is given, so
// that a large content need not be held whole; a failure that `content` returns (the sink's, or
// one of its own) ends the replacement as a failed write does.
int ReplaceFileWhole(const std::string& name, const std::function<int(const ByteSink&)>& content,
                     unsigned mode);

// True when a new file can be made beside `name` (tried with a copy that goes at once).
bool CanCreateFileBeside(const std::string& name);

// The permission bits of an existing file (through links); false when it cannot be read.
bool FilePermissions(const std::string& name, unsigned* mode);

}  // namespace duduved
