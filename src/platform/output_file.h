// Outputs replaced whole. A file opened for replacing is written to a temporary file in the folder
// of the file it replaces and takes that file's place by a rename only once it is complete, so a
// failed or interrupted run leaves the old file or the whole new one, never a part of either.
//
// The temporary file has no name while it is written (O_TMPFILE): nothing is left behind even when
// the process is killed. Where the file system cannot make such a file, it has a hidden name
// (".NAME.PID-N.tmp") that is removed on every error and, by a handler of SIGINT, SIGTERM and
// SIGHUP, when the process is stopped by one of those (a program that handles them itself keeps
// its handlers). A symbolic link stays: the file it points to is replaced. The replaced file keeps
// its permission bits (and its owner where the process may give it away); a new file gets 0666
// less the umask. A device or pipe holds nothing to replace and is written straight.
// File (file.h, Mode::kReplace) drives these calls for the outputs; the settings file is replaced
// by the same calls with other options (filesystem.h, ReplaceFileWhole). The files are made
// through the environment (env.h, Env::CreateFile). They throw nothing and show nothing.
#pragma once

#include <string>

namespace duduved {

// How the new file is made; the outputs take the defaults.
struct ReplacementOptions {
  // The temporary file's name where it has one; empty: a fresh hidden name as above.
  std::string temporary_name;
  // The permission bits the temporary file is made with (less the umask).
  unsigned creation_mode = 0666;
  // The permission bits the new file gets; negative: the replaced file's bits and owner.
  int mode = -1;
  // The new file goes to the disk (fsync) before it takes the old one's place.
  bool sync = false;
};

// One file opened for replacing.
struct Replacement {
  ReplacementOptions options;
  std::string target;     // the resolved path the output goes to
  std::string temporary;  // the temporary file's name once it has one
  bool in_place = false;  // a device or pipe, written straight
  int slot = -1;          // the temporary's entry among the names removed on a signal
};

// Checks that `name` can be replaced and makes the temporary file beside it (this is where a
// missing or unwritable folder shows). Returns 0 and the file to write in *fd, or the error number.
int BeginReplacement(const std::string& name, Replacement* replacement, int* fd,
                     const ReplacementOptions& options = {});

// Puts the written file in the target's place and closes `fd`. Returns 0 or the error number; on
// failure the target is as it was and the temporary file is gone.
int CommitReplacement(Replacement* replacement, int fd);

// Closes `fd` and removes the temporary file; the target stays as it was.
void DiscardReplacement(Replacement* replacement, int fd);

}  // namespace duduved
