// EInOutError: a file error that ends the current operation and is shown in the error box.
#pragma once

#include <stdexcept>
#include <string>

namespace duduved {

class EInOutError : public std::runtime_error {
 public:
  // The message of the code's table entry ("File not found", "Disk full", "I/O error 32" ...).
  explicit EInOutError(int code);
  // A message of its own, for faults the table has no entry for.
  EInOutError(int code, const std::string& message);

  int Code() const { return code_; }

 private:
  int code_;
};

// Raises EInOutError for a file layer's return code other than 0.
inline void CheckInOut(int code) {
  if (code != 0) throw EInOutError(code);
}

// The table text for a code, without the closing ".".
std::string InOutErrorText(int code);

// The text the error box shows for an exception message: "." is appended when the message's
// last character sorts after ".".
std::string ErrorBoxText(const std::string& message);

}  // namespace duduved
