// Small file-name and file-size helpers shared by the windows and the transfer module.
#pragma once

#include <cstdint>
#include <string>

namespace duduved {

// The name with its extension replaced: the extension begins at the first "." after the last
// "/" and all of it goes ("liste.dic.bak" gives "liste.txt"); a name without one gets "." and the
// extension. `extension` is given without a dot.
std::string ReplaceExtension(const std::string& name, const std::string& extension);

// Size of a file in bytes, read without asking for write access; 0 when it cannot be had
// (no such file, a folder, no access).
int64_t FileSizeBytes(const std::string& name);

// What follows the last "/" of a path (the whole path when there is none).
std::string FileNamePart(const std::string& path);

}  // namespace duduved
