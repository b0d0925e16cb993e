// What the main window's refresh reads from the disk, without Qt.
#pragma once

#include <cstdint>
#include <string>

namespace duduved {

// The number of whole 44-byte records in an existing file, read without asking for write
// access. An error while opening, measuring or closing it raises EInOutError.
int64_t CountRecords(const std::string& record_file);

// A file's size in whole KB, truncated, with " KB": "0 KB" for a missing or unreadable file.
std::string SizeInKbText(const std::string& name);

}  // namespace duduved
