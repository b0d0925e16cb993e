/*
 * Implements an in-memory stream over a string and a file stream. The file stream reads with pread
 * at its own position and gathers writes in a pending buffer. Every size query, read, cut or
 * explicit flush writes that buffer out first, so they see the bytes written so far.
 */
#include "net/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/exceptions.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/inout_error.h"

namespace duduved {

void MemoryStream::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(size));
  position_ = std::min(position_, size);
}

size_t MemoryStream::Read(char* buffer, size_t count) {
  // A position past the end, possible after SetPosition, reads nothing.
  if (position_ >= Size()) return 0;
  size_t n = std::min(count, static_cast<size_t>(Size() - position_));
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += static_cast<int64_t>(n);
  return n;
}

void MemoryStream::Write(const char* data, size_t count) {
  size_t end = static_cast<size_t>(position_) + count;
  // Writing past the end grows the string; a gap left by SetPosition beyond the end is filled with
  // zero bytes.
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + position_, data, count);
  position_ = static_cast<int64_t>(end);
}

FileStream::FileStream(const std::string& path, Mode mode) {
  if (mode == Mode::kCreate) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw EFCreateError(path);
  } else {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    // Opening a directory read-only succeeds, so fstat rejects it here and it is reported as
    // EFOpenError, like a missing file.
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode))) {
      ::close(fd_);
      fd_ = -1;
    }
    if (fd_ < 0) throw EFOpenError(path);
  }
}

FileStream::~FileStream() {
  if (fd_ < 0) return;
  try {
    Flush();
  } catch (const EInOutError&) {
    // Only an operation that failed already leaves bytes for the destructor.
  }
  ::close(fd_);
}

int64_t FileStream::Size() {
  Flush();
  struct stat st;
  if (::fstat(fd_, &st) != 0) throw EInOutError(WindowsErrorFromErrno(errno));
  return st.st_size;
}

void FileStream::SetSize(int64_t size) {
  Flush();
  if (::ftruncate(fd_, size) != 0) throw EInOutError(WindowsErrorFromErrno(errno));
  position_ = std::min(position_, size);
}

size_t FileStream::Read(char* buffer, size_t count) {
  Flush();
  size_t done = 0;
  while (done < count) {
    // pread leaves the descriptor's own offset untouched; the loop retries EINTR and short reads
    // until count bytes are read or the file ends.
    ssize_t r = ::pread(fd_, buffer + done, count - done, position_);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw EInOutError(WindowsErrorFromErrno(errno));
    if (r == 0) break;
    done += static_cast<size_t>(r);
    position_ += r;
  }
  return done;
}

void FileStream::Write(const char* data, size_t count) {
  // After SetPosition moves away from the end of the pending bytes, those bytes are written first,
  // so the buffer always holds one contiguous range.
  if (!pending_.empty() && position_ != pending_at_ + static_cast<int64_t>(pending_.size())) {
    Flush();
  }
  if (pending_.empty()) {
    pending_at_ = position_;
    pending_.reserve(kWriteBehind + count);  // once: the buffer is kept between flushes
  }
  pending_.append(data, count);
  position_ += static_cast<int64_t>(count);
  // Pending bytes reach the file once they total 1 MiB or more.
  if (pending_.size() >= kWriteBehind) Flush();
}

void FileStream::Flush() {
  if (pending_.empty()) return;
  try {
    WriteAt(pending_.data(), pending_.size(), pending_at_);
  } catch (const EInOutError&) {
    pending_.clear();  // a failure is reported once
    throw;
  }
  pending_.clear();
}

void FileStream::WriteAt(const char* data, size_t count, int64_t position) {
  CheckInOut(WriteAll(fd_, data, count, position));
}

}  // namespace duduved
