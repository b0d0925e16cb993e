// The file layer: a file opened for reading, appending or writing anew, with one large buffer.
// Every failure is a Windows error number (errors.h) or a run-time code (101 for a short write or
// a full disk, 103 for a file that is not open); nothing here throws or shows anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/output_file.h"

namespace duduved {

class BackgroundWriter;

class File {
 public:
  // kReplace writes a file that takes the place of the named one only when Close() succeeds
  // (output_file.h); until then the old file stays as it was.
  enum class Mode { kRead, kAppend, kRewrite, kReplace };

  static constexpr size_t kDefaultBufferSize = 64 * 1024;

  explicit File(size_t buffer_size = kDefaultBufferSize);
  ~File();  // closes without reporting; a replacing file not closed yet is abandoned
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // kRead: an existing file (a folder is refused with 5). kAppend: an existing file, written at
  // its end. kRewrite: created, or emptied when it exists. kReplace: a new file beside the named
  // one, which must be writable in a folder where files can be made. Returns 0 or the error number.
  int Open(const std::string& name, Mode mode);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Name() const { return name_; }
  Mode GetMode() const { return mode_; }

  // Reading. The unread bytes of the buffer are [ReadPtr(), ReadPtr() + Available()).
  const char* ReadPtr() const { return buffer_.data() + read_pos_; }
  size_t Available() const { return read_end_ - read_pos_; }
  void Consume(size_t n) { read_pos_ += n; }
  // Moves the unread bytes to the front and reads more behind them. Returns 0 (check
  // Available() to tell the end of the file) or the error number.
  int Refill();
  // Reads past the buffer straight into `data` until `capacity` bytes are there or the file
  // ends; *got tells how many. Returns 0 or the error number.
  int ReadInto(char* data, size_t capacity, size_t* got);
  // The same from a given offset, without moving the file position; several may run at once.
  int ReadAt(char* data, size_t capacity, int64_t offset, size_t* got);
  // Bytes read from the file so far, consumed or not.
  int64_t BytesRead() const { return bytes_read_; }

  // Writing: buffered; the buffer goes to the file when full and at Flush or Close.
  int Write(const char* data, size_t n) {
    if (fd_ >= 0 && write_len_ + n <= buffer_.size()) {
      std::memcpy(buffer_.data() + write_len_, data, n);
      write_len_ += n;
      return 0;
    }
    return WriteSlow(data, n);
  }
  // The same for a piece of at most kReadable bytes at `data`, all readable: a copy of a fixed
  // size into the buffer is cheaper than one of `n` bytes.
  template <size_t kReadable>
  int WriteShort(const char* data, size_t n) {
    if (fd_ >= 0 && write_len_ + kReadable <= buffer_.size()) {
      std::memcpy(buffer_.data() + write_len_, data, kReadable);
      write_len_ += n;
      return 0;
    }
    return Write(data, n);
  }
  int Flush();

  // From now on full buffers go to the file on a thread of their own, so that the system's
  // copying overlaps the caller's work. A failed write is returned by a later Write, Flush or
  // Close. For a file opened for writing.
  void WriteInBackground();

  // The file's size in bytes, after flushing what is buffered; -1 with *error set on failure.
  int64_t Size(int* error);

  // Flushes and closes. Returns 0, the flush's error or the close's error; 103 when not open.
  // The file is closed afterwards in every case. A replacing file takes the named file's place
  // here, after a flush without error; on any error it is abandoned.
  int Close();

  // Closes without flushing; a replacing file is dropped and the named file stays as it was.
  void Abandon();

 private:
  int WriteSlow(const char* data, size_t n);
  // Sends the buffered bytes on, to the background writer or straight to the file.
  int SendBuffer();

  int fd_ = -1;
  Mode mode_ = Mode::kRead;
  Replacement replacement_;  // for kReplace
  std::string name_;
  std::vector<char> buffer_;
  size_t read_pos_ = 0;
  size_t read_end_ = 0;
  size_t write_len_ = 0;
  int64_t bytes_read_ = 0;
  std::unique_ptr<BackgroundWriter> writer_;
};

// Writes all `size` bytes to the file `fd`, at `offset` when it is not negative (the file
// position stays), else at the file position; an interrupted write goes on. Returns 0, 101 for a
// full disk (ENOSPC, or a write that takes nothing) or the error number. Every write of the file
// layer, the whole-file replacements and the transfer streams goes through here.
int WriteAll(int fd, const char* data, size_t size, int64_t offset = -1);

// Helpers over paths, answering without opening anything for writing.
bool FileExists(const std::string& name);    // a file, not a folder
bool FolderExists(const std::string& name);  // a folder
// Size in bytes of a file (not a folder); -1 when it cannot be had.
int64_t FileSize(const std::string& name);

}  // namespace duduved
