// The network layer's exception family, rooted at EIdException, and the run-time errors the layer
// raises for bad numbers and local files. Every failure of the layer is one of these.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace duduved {

class EIdException : public std::runtime_error {
 public:
  explicit EIdException(const std::string& message) : std::runtime_error(message) {}
};

// A failed socket call; the message is SocketErrorText(code).
class EIdSocketError : public EIdException {
 public:
  explicit EIdSocketError(int code);
  int SocketErrorCode() const { return code_; }

 private:
  int code_;
};

// A reply code outside the allowed list; the message is the reply's last line.
class EIdProtocolReplyError : public EIdException {
 public:
  EIdProtocolReplyError(int16_t code, const std::string& message)
      : EIdException(message), code_(code) {}
  int16_t ReplyCode() const { return code_; }

 private:
  int16_t code_;
};

// Group bases (quiet conditions, socket records, connections): raised only as a subclass.
class EIdSilentException : public EIdException {
 public:
  using EIdException::EIdException;
};

class EIdConnClosedGracefully : public EIdSilentException {
 public:
  EIdConnClosedGracefully() : EIdSilentException("Connection Closed Gracefully.") {}
};

class EIdAlreadyConnected : public EIdException {
 public:
  EIdAlreadyConnected() : EIdException("Already connected.") {}
};

class EIdInvalidSocket : public EIdException {
 public:
  EIdInvalidSocket() : EIdException("Cannot allocate socket.") {}
};

class EIdSocketHandleError : public EIdException {
 public:
  using EIdException::EIdException;
};

class EIdCouldNotBindSocket : public EIdSocketHandleError {
 public:
  EIdCouldNotBindSocket()
      : EIdSocketHandleError("Could not bind socket. Address and port are already in use.") {}
};

class EIdTCPConnectionError : public EIdException {
 public:
  using EIdException::EIdException;
};

class EIdNoDataToRead : public EIdTCPConnectionError {
 public:
  EIdNoDataToRead() : EIdTCPConnectionError("No data to read.") {}
};

class EIdFTPFileAlreadyExists : public EIdException {
 public:
  EIdFTPFileAlreadyExists() : EIdException("Destination file already exists.") {}
};

// Run-time errors. A text that should have been an integer: "'%s' is not a valid integer value".
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A local file that cannot be created: "Cannot create file %s".
class EFCreateError : public std::runtime_error {
 public:
  explicit EFCreateError(const std::string& path)
      : std::runtime_error("Cannot create file " + path) {}
};

// A local file that cannot be opened: "Cannot open file %s".
class EFOpenError : public std::runtime_error {
 public:
  explicit EFOpenError(const std::string& path) : std::runtime_error("Cannot open file " + path) {}
};

// The decimal integer in `text` (leading blanks and a sign allowed), or EConvertError.
int32_t StrToInt(const std::string& text);

}  // namespace duduved
