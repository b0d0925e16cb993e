// Which file a name stands for, so that a run never writes over its own input and never writes two
// of its outputs to one file. Hard links and symbolic links name the same file as their target.
#pragma once

#include <sys/types.h>

#include <string>

namespace duduved {

// The in/out code of a run refused because two of its names are one file.
inline constexpr int kErrorSameFile = 87;

// The path a write to `name` ends up at: symbolic links in its last part followed (also one that
// points to a file not there yet), its folder resolved with realpath. Returns 0 or the error
// number (2 for a missing folder, 3 for a part that is no folder); an empty name is 2.
int ResolveOutputPath(const std::string& name, std::string* path);

struct FileIdentity {
  bool exists = false;
  bool device = false;  // a character device such as /dev/null: it holds no content to lose
  dev_t device_number = 0;
  ino_t inode = 0;
  // ResolveOutputPath(name); when that fails, the name made absolute as written. Empty for an
  // empty name, which names no file.
  std::string path;
};

FileIdentity IdentifyFile(const std::string& name);

// Whether writing one would change the other: the same existing file (device and inode), or, for
// two names of files not there yet, the same resolved path. A character device is never the same
// file as anything: two outputs may both go to /dev/null.
bool IsSameFile(const FileIdentity& a, const FileIdentity& b);

}  // namespace duduved
