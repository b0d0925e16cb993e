/*
 * Turns the file layer's error numbers into the text of EInOutError and of the error box. A code
 * without a table entry becomes "I/O error N", so every code yields a message.
 */
#include "platform/inout_error.h"

#include "platform/errors.h"

namespace duduved {

std::string InOutErrorText(int code) {
  switch (code) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid filename";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case kErrorReadBeyondEnd:
      return "Read beyond end of file";
    case kErrorDiskFull:
      return "Disk full";
    case kErrorInvalidNumericInput:
      return "Invalid numeric input";
    default:
      return "I/O error " + std::to_string(code);
  }
}

EInOutError::EInOutError(int code) : std::runtime_error(InOutErrorText(code)), code_(code) {}

EInOutError::EInOutError(int code, const std::string& message)
    : std::runtime_error(message), code_(code) {}

std::string ErrorBoxText(const std::string& message) {
  // Comparing as unsigned char keeps UTF-8 bytes above 127 after "." as well, so "Disk full" gets
  // "." while a message ending in "." or "!" is left as it is.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

}  // namespace duduved
