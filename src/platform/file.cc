#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/env.h"
#include "platform/errors.h"

namespace duduved {

int WriteAll(int fd, const char* data, size_t size, int64_t offset) {
  Env& env = CurrentEnv();
  while (size > 0) {
    const int64_t written = env.Write(fd, data, size, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno == ENOSPC ? kErrorDiskFull : WindowsErrorFromErrno(errno);
    }
    if (written == 0) return kErrorDiskFull;  // nothing written: it would never end
    data += written;
    size -= static_cast<size_t>(written);
    if (offset >= 0) offset += written;
  }
  return 0;
}

// One thread that writes whole blocks to a file, one block at a time, while the next one fills.
class BackgroundWriter {
 public:
  explicit BackgroundWriter(int fd) : fd_(fd), thread_([this] { Run(); }) {}

  ~BackgroundWriter() {
    {
      std::unique_lock lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Takes the first `length` bytes of `block`, once the block before is written; `block` gets a
  // free buffer of the same size back. Returns the error of an earlier block, if there was one.
  int Submit(std::vector<char>& block, size_t length) {
    const size_t capacity = block.size();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    if (error_ != 0) return error_;
    block.swap(pending_);
    block.resize(capacity);
    pending_length_ = length;
    busy_ = true;
    changed_.notify_all();
    return 0;
  }

  // Waits until every block is written; returns the first error.
  int Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    return error_;
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return busy_ || stop_; });
      if (!busy_) return;
      lock.unlock();
      const int error = WriteAll(fd_, pending_.data(), pending_length_);
      lock.lock();
      if (error_ == 0) error_ = error;
      busy_ = false;
      changed_.notify_all();
    }
  }

  const int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<char> pending_;
  size_t pending_length_ = 0;
  bool busy_ = false;
  bool stop_ = false;
  int error_ = 0;
  std::thread thread_;  // last: it starts running once everything above is set up
};

File::File(size_t buffer_size) : buffer_(buffer_size) {}

File::~File() { Abandon(); }

void File::Abandon() {
  writer_.reset();
  if (mode_ == Mode::kReplace && fd_ >= 0) {
    DiscardReplacement(&replacement_, fd_);
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
  fd_ = -1;
}

void File::WriteInBackground() {
  if (fd_ >= 0 && mode_ != Mode::kRead && !writer_)
    writer_ = std::make_unique<BackgroundWriter>(fd_);
}

int File::SendBuffer() {
  const size_t length = write_len_;
  write_len_ = 0;
  if (length == 0) return 0;
  return writer_ ? writer_->Submit(buffer_, length) : WriteAll(fd_, buffer_.data(), length);
}

int File::Open(const std::string& name, Mode mode) {
  if (fd_ >= 0) Close();
  writer_.reset();
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::kRead:
      flags |= O_RDONLY;
      break;
    case Mode::kAppend:
      flags |= O_WRONLY | O_APPEND;
      break;
    case Mode::kRewrite:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case Mode::kReplace:
      break;  // opened by BeginReplacement
  }
  int fd = -1;
  if (mode == Mode::kReplace) {
    if (const int error = BeginReplacement(name, &replacement_, &fd)) return error;
  } else {
    // An empty name names no file (there is no standard input or output to fall back on).
    fd = name.empty() ? (errno = ENOENT, -1) : ::open(name.c_str(), flags, 0666);
    if (fd < 0) return WindowsErrorFromErrno(errno);
  }
  struct stat st;
  if (mode == Mode::kRead && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return WindowsErrorFromErrno(EISDIR);
  }
  fd_ = fd;
  mode_ = mode;
  name_ = name;
  read_pos_ = read_end_ = write_len_ = 0;
  bytes_read_ = 0;
  return 0;
}

int File::Refill() {
  if (fd_ < 0) return kErrorFileNotOpen;
  if (read_pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + read_pos_, Available());
    read_end_ -= read_pos_;
    read_pos_ = 0;
  }
  if (read_end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data() + read_end_, buffer_.size() - read_end_);
    if (got < 0) {
      if (errno == EINTR) continue;
      return WindowsErrorFromErrno(errno);
    }
    read_end_ += static_cast<size_t>(got);
    bytes_read_ += got;
    return 0;
  }
}

namespace {

// Reads until `capacity` bytes are there or the file ends, at `offset` when it is not negative
// (the file position stays), else at the file position; *got tells how many, also on failure.
int ReadFully(int fd, char* data, size_t capacity, int64_t offset, size_t* got) {
  *got = 0;
  while (*got < capacity) {
    const ssize_t n =
        offset < 0 ? ::read(fd, data + *got, capacity - *got)
                   : ::pread(fd, data + *got, capacity - *got, offset + static_cast<int64_t>(*got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return WindowsErrorFromErrno(errno);
    }
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

int File::ReadInto(char* data, size_t capacity, size_t* got) {
  *got = 0;
  if (fd_ < 0) return kErrorFileNotOpen;
  const int error = ReadFully(fd_, data, capacity, -1, got);
  bytes_read_ += static_cast<int64_t>(*got);
  return error;
}

int File::ReadAt(char* data, size_t capacity, int64_t offset, size_t* got) {
  *got = 0;
  if (fd_ < 0) return kErrorFileNotOpen;
  return ReadFully(fd_, data, capacity, offset, got);
}

int File::WriteSlow(const char* data, size_t n) {
  if (fd_ < 0) return kErrorFileNotOpen;
  if (const int error = SendBuffer()) return error;
  if (n >= buffer_.size()) {
    if (writer_) {
      if (const int error = writer_->Wait()) return error;
    }
    return WriteAll(fd_, data, n);
  }
  std::memcpy(buffer_.data(), data, n);
  write_len_ = n;
  return 0;
}

int File::Flush() {
  if (fd_ < 0) return kErrorFileNotOpen;
  const int error = SendBuffer();
  if (writer_) {
    const int pending_error = writer_->Wait();
    return error != 0 ? error : pending_error;
  }
  return error;
}

int64_t File::Size(int* error) {
  *error = Flush();
  if (*error) return -1;
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    *error = WindowsErrorFromErrno(errno);
    return -1;
  }
  return st.st_size;
}

int File::Close() {
  if (fd_ < 0) return kErrorFileNotOpen;
  int error = Flush();
  writer_.reset();
  if (mode_ == Mode::kReplace) {
    if (error != 0) {
      DiscardReplacement(&replacement_, fd_);
    } else {
      error = CommitReplacement(&replacement_, fd_);
    }
  } else if (::close(fd_) != 0 && error == 0) {
    error = WindowsErrorFromErrno(errno);
  }
  fd_ = -1;
  return error;
}

bool FileExists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderExists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileSize(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return st.st_size;
}

}  // namespace duduved
