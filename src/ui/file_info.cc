/*
 * Opens, measures and closes a record file, turning each failing step into EInOutError, and
 * formats a file size in KB.
 */
#include "ui/file_info.h"

#include "frame/fileutil.h"
#include "platform/file.h"
#include "platform/inout_error.h"
#include "wordlist/record.h"

namespace duduved {

int64_t CountRecords(const std::string& record_file) {
  File file(/*buffer_size=*/1);
  CheckInOut(file.Open(record_file, File::Mode::kRead));
  int error = 0;
  const int64_t size = file.Size(&error);
  if (size < 0) throw EInOutError(error);
  CheckInOut(file.Close());
  return RecordCountForSize(size);
}

std::string SizeInKbText(const std::string& name) {
  // Integer division truncates: 2047 bytes give "1 KB".
  return std::to_string(FileSizeBytes(name) / 1024) + " KB";
}

}  // namespace duduved
