// Byte streams that the connections send from and receive into: a file and a block in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace duduved {

class Stream {
 public:
  virtual ~Stream() = default;
  virtual int64_t Size() = 0;
  // Grows (with zero bytes) or cuts the stream; the position stays unless it lies beyond the end.
  virtual void SetSize(int64_t size) = 0;
  virtual int64_t Position() = 0;
  virtual void SetPosition(int64_t position) = 0;
  // Up to `count` bytes from the position; fewer only at the end.
  virtual size_t Read(char* buffer, size_t count) = 0;
  // All `count` bytes at the position, or an exception.
  virtual void Write(const char* data, size_t count) = 0;
};

class MemoryStream : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::string data) : data_(std::move(data)) {}

  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t size) override;
  int64_t Position() override { return position_; }
  void SetPosition(int64_t position) override { position_ = position; }
  size_t Read(char* buffer, size_t count) override;
  void Write(const char* data, size_t count) override;

  const std::string& Data() const { return data_; }

 private:
  std::string data_;
  int64_t position_ = 0;
};

// A local file. Failures of reading and writing raise EInOutError with the Windows error number.
// Writes are gathered and reach the file in large pieces: at the latest when the size is asked
// for, the stream is read or cut, or Flush is called (the destructor writes what is left and
// cannot report a failure).
class FileStream : public Stream {
 public:
  enum class Mode {
    kCreate,   // created or emptied, for reading and writing; EFCreateError on failure
    kOpenRead  // an existing file for reading, others may read and write it; EFOpenError
  };
  FileStream(const std::string& path, Mode mode);
  ~FileStream() override;  // closes
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  int64_t Size() override;
  void SetSize(int64_t size) override;
  int64_t Position() override { return position_; }
  void SetPosition(int64_t position) override { position_ = position; }
  size_t Read(char* buffer, size_t count) override;
  void Write(const char* data, size_t count) override;
  void Flush();

 private:
  static constexpr size_t kWriteBehind = size_t{1} << 20;
  void WriteAt(const char* data, size_t count, int64_t position);

  int fd_ = -1;
  int64_t position_ = 0;
  std::string pending_;  // bytes not yet written, which belong at pending_at_
  int64_t pending_at_ = 0;
};

}  // namespace duduved
