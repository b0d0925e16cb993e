// Folders, the read-only attribute, whole-file reads and replacements, file deletion and renames
// that never replace: the file-system calls beyond the buffered File of file.h.
// Failures are Windows error numbers (errors.h); nothing here throws or shows anything.
#pragma once

#include <string>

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

// Reads a whole file. Returns 0 or the error number.
int ReadWholeFile(const std::string& name, std::string* bytes);

// Writes `bytes` as the new content of `name`: into a temporary file beside it, flushed to the
// disk and renamed over the old file, so a crash or a full disk never leaves a truncated file.
// Like writing a file anew, an existing read-only file is refused (5); the new file keeps the
// old one's permission bits, and a symbolic link is kept (its target is replaced). Returns 0 or
// the error number (101 for a full disk); on failure the old file is untouched. A writable file in
// a folder where no file can be made beside it is rewritten in place instead.
int ReplaceFileContents(const std::string& name, const std::string& bytes);

// Deletes the file `name` (a folder is refused with 5). Returns 0 or the error number.
int DeleteFile(const std::string& name);

// Gives the file `from` the name `to`, which must not exist yet: an existing `to` (a file or a
// folder) is never replaced and is refused with 80. Returns 0 or the error number.
int RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace duduved
