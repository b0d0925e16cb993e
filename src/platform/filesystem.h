// Folders, the read-only attribute and whole-file reads and replacements: the file-system calls
// of the settings store, the folder tree and start-up beyond the buffered File of file.h.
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
// the error number; on failure the old file is untouched.
int ReplaceFileContents(const std::string& name, const std::string& bytes);

}  // namespace duduved
