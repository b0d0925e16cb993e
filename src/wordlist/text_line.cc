#include "wordlist/text_line.h"

#include <cstring>

#include "platform/inout_error.h"

namespace duduved {

bool TextLineReader::ReadTextLine(std::string& line) {
  line.clear();
  if (ended_) return false;
  if (file_.Available() == 0) {
    CheckInOut(file_.Refill());
    if (file_.Available() == 0) return ended_ = true, false;
  }
  if (*file_.ReadPtr() == kEndOfInput) return ended_ = true, false;

  for (;;) {
    const char* data = file_.ReadPtr();
    const size_t available = file_.Available();
    const auto* lf = static_cast<const char*>(std::memchr(data, '\n', available));
    if (lf != nullptr) {
      line.append(data, lf);
      file_.Consume(static_cast<size_t>(lf - data) + 1);
      break;
    }
    line.append(data, available);
    file_.Consume(available);
    CheckInOut(file_.Refill());
    if (file_.Available() == 0) break;  // the last line has no line end
  }
  line.resize(RemoveCarriageReturns(line.data(), line.size()));
  return true;
}

bool TextLineReader::ReadTextLine(std::string_view& line) {
  const size_t available = file_.Available();
  if (!ended_ && available > 0 && *file_.ReadPtr() != kEndOfInput) {
    const char* data = file_.ReadPtr();
    const auto* lf = static_cast<const char*>(std::memchr(data, '\n', available));
    if (lf != nullptr) {
      const size_t length = static_cast<size_t>(lf - data);
      const void* cr = std::memchr(data, '\r', length);
      // The buffer is not ours to rewrite: only a line with no CR to remove from its inside (none
      // at all, or just the one of a CR LF line end) is seen where it lies.
      if (cr == nullptr || cr == lf - 1) {
        line = std::string_view(data, cr == nullptr ? length : length - 1);
        file_.Consume(length + 1);
        return true;
      }
    }
  }
  const bool more = ReadTextLine(scratch_);
  line = scratch_;
  return more;
}

size_t TextInputEnd(std::string_view bytes) {
  for (size_t at = bytes.find(kEndOfInput); at != std::string_view::npos;
       at = bytes.find(kEndOfInput, at + 1)) {
    if (at == 0 || bytes[at - 1] == '\n') return at;
  }
  return bytes.size();
}

void WriteTextLine(TextFile& file, std::string_view text) {
  CheckInOut(file.Write(text.data(), text.size()));
  CheckInOut(file.Write("\r\n", 2));
}

}  // namespace duduved
